// The main window's handlers: each reads its controls, calls the core and
// writes the controls back.

#include "app/Unit1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "app/FileBrowser.h"
#include "app/NativeText.h"
#include "app/TemplatePage.h"
#include "app/Unit2.h"
#include "app/Widgets.h"
#include "pages/ContentEnabling.h"
#include "pages/EditFiles.h"
#include "pages/ListExecution.h"
#include "queue/Browser.h"
#include "run/Execution.h"
#include "run/Reorder.h"
#include "pages/ListFiles.h"
#include "run/Undo.h"
#include "text/IntegerText.h"
#include "text/Codec.h"
#include "text/Texts.h"

using namespace ulmaro;

namespace {

// Marks the rows covered by the view's selection in a vector of count flags. Each range is clipped
// to [0, count): a range over rows 2 to 6 with count 5 marks rows 2, 3 and 4. A range lying wholly
// past the end marks nothing.
std::vector<bool> SelectedRows(QAbstractItemView* view, std::size_t count) {
  // By ranges: a shift-click selects one range of any length.
  std::vector<bool> selected(count, false);
  for (const QItemSelectionRange& r : view->selectionModel()->selection()) {
    const auto top = static_cast<std::size_t>(std::max(r.top(), 0));
    const auto end = std::min(static_cast<std::size_t>(r.bottom()) + 1, count);
    if (top < end) std::fill(selected.begin() + top, selected.begin() + end, true);
  }
  return selected;
}

// Turns the flags back into a selection, one range per run of selected rows, each spanning every
// column. For example, flags 0,1,1,0,1 give one range over rows 1 to 2 and one over row 4.
// ClearAndSelect drops whatever was selected before.
void SelectRows(QAbstractItemView* view, const std::vector<bool>& selected) {
  // One range per run of selected rows: the view tests every range for
  // every cell it paints.
  QItemSelection selection;
  const QAbstractItemModel* m = view->model();
  const int lastColumn = m->columnCount() - 1;
  for (std::size_t i = 0; i < selected.size();) {
    if (!selected[i]) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < selected.size() && selected[j]) ++j;
    selection.append(QItemSelectionRange(m->index(static_cast<int>(i), 0),
                                         m->index(static_cast<int>(j) - 1, lastColumn)));
    i = j;
  }
  view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

}  // namespace

// Runs a handler and shows the text of any std::exception it throws in an error box. Exceptions of
// other types pass through.
void TForm1::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    dialogs_.Error(this, Shown(e.what()));
  }
}


// Only a changed text is set, so repeated calls with the same text leave the label alone.
void TForm1::SetStatus(const QString& text) {
  if (StatusText->text() != text) StatusText->setText(text);
}

QString TForm1::Status() const { return StatusText->text(); }

// The closure keeps the last percent and the last paint time between calls. The percent uses
// integer division: 36 of 200 and 37 of 200 both give 18, so the second call returns at once.
// painted starts at the clock's epoch, so the first change paints. The final call, with done equal
// to total, always paints.
ProgressFn TForm1::ProgressToStatus() {
  // The text changes a hundred times at most; build it only then, and paint
  // it at once (the run holds the event loop until it ends) at most every
  // 40 ms: a fast run spends its time renaming, and the eye sees no more.
  return [this, last = std::size_t(-1), painted = std::chrono::steady_clock::time_point()](
             std::size_t done, std::size_t total) mutable {
    const std::size_t percent = done * 100 / total;
    if (percent == last) return;
    last = percent;
    SetStatus(Shown(ProgressText(done, total)));
    const auto now = std::chrono::steady_clock::now();
    if (now - painted < std::chrono::milliseconds(40) && done != total) return;
    painted = now;
    StatusText->repaint();
  };
}

// An unticked button is left alone, and auto-exclusivity is restored right after unticking.
void TForm1::Untick(QRadioButton* button) {
  if (!button->isChecked()) return;
  // An auto-exclusive button refuses to be unticked directly.
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(true);
}

// ---- Page synchronisation, help, About, exit ----

void TForm1::FormActivate() { TabbedNotebook1Change(TabbedNotebook1->currentIndex()); }

// Page 1 ticks RadioButton12 and page 2 ticks RadioButton1; every other page unticks both.
// FormActivate calls this for the current page, so activating the window brings the buttons back
// in line.
void TForm1::TabbedNotebook1Change(int newPage) {
  if (newPage == 1) RadioButton12->setChecked(true);
  else Untick(RadioButton12);
  if (newPage == 2) RadioButton1->setChecked(true);
  else Untick(RadioButton1);
}

void TForm1::Button10Click() {
  dialogs_.Message(this, QStringLiteral("Ulmaro文件批量改名器v1.2测试版,暂未提供帮助文件!"));
}

// The About box may not exist. When it does, it is shown, raised and activated, even if it is
// already open.
void TForm1::Button11Click() {
  if (!AboutBox) return;
  AboutBox->show();
  AboutBox->raise();
  AboutBox->activateWindow();
}

void TForm1::Button12Click() { close(); }

// The last-used settings are saved on every close, before the base class handles the event.
void TForm1::closeEvent(QCloseEvent* e) {
  // Closing the main window ends the program, the About box included.
  if (AboutBox) AboutBox->hide();
  SaveLastUsed();
  QMainWindow::closeEvent(e);
}

// ---- Browser and queue ----

bool TForm1::ChangeDirectory(const NativePath& dir) { return browser_->ChangeDirectory(dir); }
const NativePath& TForm1::CurrentDirectoryNative() const { return browser_->Directory(); }
QString TForm1::CurrentDirectory() const { return ShownNative(browser_->Directory()); }
// When the directory changed during the refresh, the note is appended to the current status
// instead of replacing it, so a run's result stays in view.
void TForm1::RefreshBrowser() {
  const NativePath before = browser_->Directory();
  browser_->Refresh();
  // The directory shown went away (renamed by the run, or by another
  // program): the browser shows the nearest one left, and says so.
  if (browser_->Directory() != before)
    SetStatus(Status() + QStringLiteral("  目录“%1”已不存在，现在显示“%2”。")
                             .arg(ShownNative(before), ShownNative(browser_->Directory())));
}
void TForm1::SetFileMask(const QString& mask) { browser_->SetFileMask(mask); }
QString TForm1::FileMask() const { return browser_->FileMask(); }
QStringList TForm1::MaskHistory() const { return browser_->MaskHistory(); }

// With 含子目录 ticked, the walk below the directories takes over. The processing text shows only when
// rows are coming; the done text and the count follow either way.
void TForm1::AddEntries(bool selectedOnly) {
  if (SubfoldersCheck->isChecked()) return AddEntriesBelow(selectedOnly);
  std::vector<QueueItem> rows = browser_->QueueRows(selectedOnly);
  if (!rows.empty()) SetStatus(Shown(texts::Processing()));
  queueModel_->Append(std::move(rows));
  SetStatus(QStringLiteral("文件添加完毕！"));
  UpdateCount();
}

// Uses the same rows near the screen as the view reports, plus dependency order when reordering is
// on.
JudgeScope TForm1::ScopeOnScreen() const {
  const auto [first, count] = ListView1->RowsNearScreen();
  JudgeScope scope = JudgeScope::Rows(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
  scope.options.inDependencyOrder = ReorderEnabled();
  return scope;
}

// A queue that was never previewed stays unjudged. Once any row has a verdict, the whole queue is
// judged again, since removing or moving rows changes duplicates and order.
void TForm1::Rejudge() {
  RenameQueue& rows = queueModel_->rows();
  const bool previewed = std::any_of(rows.begin(), rows.end(), [](const QueueItem& r) {
    return r.Verdict != RowVerdict::NotPreviewed;
  });
  if (previewed) JudgeQueue(rows, fs_, JudgeOptions{ReorderEnabled()});
}

// Trailing slashes are dropped, but a lone "/" stays and is then skipped, as are empty paths and
// paths that do not exist. Relative paths are joined to the current directory. With 含子目录 ticked,
// directories are walked after all plain entries and their rows appended. Returns the number of
// rows added, walked ones included.
std::size_t TForm1::QueuePaths(const std::vector<NativePath>& paths) {
  if (paths.empty()) return 0;
  std::vector<QueueItem> rows;
  std::vector<NativePath> folders;  // with 含子目录: walked below
  for (const NativePath& given : paths) {
    std::string_view p = given.view();
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    const NativePath trimmed(p);
    if (p.empty() || p == "/" || !fs_.Exists(trimmed)) continue;
    const NativePath path = p.front() == '/' ? trimmed : JoinPath(fs_.CurrentDirectory(), trimmed);
    if (SubfoldersCheck->isChecked() && fs_.IsDirectory(path)) {
      folders.push_back(path);
      continue;
    }
    // The path splits at its last slash: "/a/b/" becomes "/a/b", with directory "/a" and name "b".
    // "/x" has its slash at 0, so its directory is "/".
    const std::string_view full = path.view();
    const std::size_t slash = full.rfind('/');
    QueueItem row;
    DiskForm dirForm, nameForm;
    const NativeView dir(slash == 0 ? std::string_view("/") : full.substr(0, slash));
    row.Path = ReadDiskPath(dir, dirForm);
    // A native copy of the directory is kept only when the directory reads in the Gb form.
    if (dirForm == DiskForm::Gb) row.NativeDir = std::make_shared<const NativePath>(dir);
    row.OriginalName = ReadDiskName(NativeView(full.substr(slash + 1)), nameForm);
    row.NameInGb = nameForm == DiskForm::Gb;
    // One part that cannot be read is enough to mark the whole row.
    row.Undecodable = dirForm == DiskForm::Marked || nameForm == DiskForm::Marked;
    rows.push_back(std::move(row));
  }
  if (!folders.empty()) {
    std::vector<QueueItem> below = RowsBelow(folders);
    rows.insert(rows.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
  }
  const std::size_t added = rows.size();
  queueModel_->Append(std::move(rows));
  SetStatus(QStringLiteral("文件添加完毕！"));
  UpdateCount();
  return added;
}

// Pairs whose directory or name cannot be converted are skipped.
void TForm1::KeepRenamedShown(const std::vector<std::pair<Bytes, Bytes>>& renamed) {
  for (const auto& [dir, name] : renamed) {
    // A leading "." is the same byte in both encodings: only hidden names
    // are converted.
    if (name.empty() || name.front() != '.') continue;
    const auto nativeDir = GbToNative(dir);
    const auto nativeName = GbToNative(name);
    if (nativeDir && nativeName) browser_->KeepShown(*nativeDir, *nativeName);
  }
}

void TForm1::UpdateCount() { Label3->setText(QString::number(queueModel_->rowCount())); }

void TForm1::Button1Click() { AddEntries(false); }

void TForm1::Button2Click() { AddEntries(true); }

// Removal shifts the rows that remain, so a previewed queue is judged again before the model is
// told.
void TForm1::Button3Click() {
  if (queueModel_->rows().empty()) return;
  queueModel_->RemoveRows(SelectedRows(ListView1, queueModel_->rows().size()));
  Rejudge();
  queueModel_->RowsChanged();
  UpdateCount();
  SetStatus(QStringLiteral("文件移除完毕！"));
}

// The count label is set to 0 directly, since the queue is now empty.
void TForm1::Button4Click() {
  queueModel_->Clear();
  Label3->setText(QStringLiteral("0"));
  SetStatus(QStringLiteral("文件清除完毕！"));
}

// ---- Execution ----

// Failed backups and entries a blocked rename left elsewhere, in one box.
void TForm1::ShowReport(const ExecutionReport& report, const RenameQueue& rows) {
  // An empty report shows nothing; otherwise every line goes into one error box.
  if (report.empty()) return;
  QStringList lines;
  for (const Bytes& line : report.Lines(rows)) lines << Shown(line);
  dialogs_.Error(this, lines.join(QLatin1Char('\n')));
}

// On failure the user is told why and null is returned. Every caller returns on null, so nothing
// is renamed or rewritten.
std::unique_ptr<Journal> TForm1::BeginJournal(const QString& rule) {
  std::string why;
  auto journal = Journal::Begin(fs_, DefaultJournalDirectory(),
                                RunHeader{Frontend::Window, rule.toStdString(), {}}, &why);
  // Every run must be undoable: without its journal it does not happen.
  if (!journal)
    dialogs_.Message(this, QStringLiteral("无法写入执行日志，未执行：") + ShownUtf8(why));
  return journal;
}

// A journal that fails to finish is reported, yet the run is still recorded as the last one. Its
// count is the journal's renames plus the rewritten files, and undo is offered only when that
// count is above 0.
void TForm1::FinishJournal(Journal& journal, std::size_t rewritten) {
  if (!journal.Finish())
    dialogs_.Error(this, QStringLiteral("执行日志未能写完：") + ShownNative(journal.FilePath()));
  lastRunId_ = journal.Id();
  lastRunRenamed_ = journal.Renamed() + rewritten;
  lastRunUndoable_ = lastRunRenamed_ > 0;
  UpdateUndoButton();
}

void TForm1::UpdateUndoButton() { Button39->setEnabled(lastRunUndoable_); }

// Builds the text recorded in the run's journal header, chosen by which button started the run. If
// no conversion button is ticked, the Button14 case falls through to the later checks and ends at
// the current tab's title. Example: Button16 with CheckBox7 unticked, SpinEdit3 at 3 and
// LabeledEdit6 holding x gives 插入 "x" 于第 3 位.
QString TForm1::RuleInWords(const QObject* button) const {
  const auto quoted = [](const QString& t) { return QStringLiteral("\"") + t + QStringLiteral("\""); };
  if (button == Button15)
    return CheckBox19->isChecked()
               ? QStringLiteral("修改扩展名 ") + quoted(LabeledEdit5->text())
               : QStringLiteral("替换 ") + quoted(LabeledEdit4->text()) + QStringLiteral(" → ") +
                     quoted(LabeledEdit5->text());
  if (button == Button16)
    return QStringLiteral("插入 ") + quoted(LabeledEdit6->text()) +
           (CheckBox7->isChecked() ? QStringLiteral(" 于扩展名前")
                                   : QStringLiteral(" 于第 %1 位").arg(SpinEdit3->value()));
  if (button == Button17)
    return QStringLiteral("删除 %1 个字节").arg(SpinEdit4->value()) +
           (CheckBox8->isChecked() ? QStringLiteral(" 于扩展名前")
                                   : QStringLiteral(" 自第 %1 位").arg(SpinEdit5->value()));
  if (button == Button13)
    // Prefix, the numbers from their start, suffix: in the order of the name.
    return QStringLiteral("编号 ") + quoted(LabeledEdit1->text()) + QStringLiteral(" + ") +
           (RadioButton2->isChecked() ? QStringLiteral("字母") : QStringLiteral("数字")) +
           QStringLiteral("（自 ") + quoted(LabeledEdit3->text()) + QStringLiteral("）+ ") +
           quoted(LabeledEdit2->text());
  if (button == Button14)
    for (QRadioButton* r : {RadioButton3, RadioButton4, RadioButton5, RadioButton6, RadioButton7,
                            RadioButton8, RadioButton9, RadioButton10, RadioButton11})
      if (r->isChecked()) return QStringLiteral("转换：") + r->text();
  if (button == Button31) {
    const ContentPageOptions o = ContentPageFromControls();
    return o.operation == ContentOperation::Extract  ? QStringLiteral("提取改名")
           : o.operation == ContentOperation::Delete ? QStringLiteral("内容操作：删除")
                                                     : QStringLiteral("内容操作：插入");
  }
  if (button == Button30) return QStringLiteral("列表替换：文件内容");
  if (TemplatePage1 && TabbedNotebook1->currentWidget() == TemplatePage1)
    return QStringLiteral("信息改名 ") + quoted(TemplatePage1->PatternEdit->text());
  return TabbedNotebook1->tabText(TabbedNotebook1->currentIndex());
}

// Also reached from Button31Click for the extract operation. sender() is then Button31, which
// RuleInWords turns into 提取改名.
void TForm1::Button15Click() {
  // Every row's verdict gives way to its result: none is judged first.
  if (queueModel_->RowsToRewrite().empty()) return;
  const auto journal = BeginJournal(RuleInWords(sender()));
  if (!journal) return;
  RenameQueue& rows = queueModel_->RowsForRun();
  // With reordering on, rows run in dependency order. Either way the same CheckBox1 flag, progress
  // callback and journal are passed.
  const auto report = ReorderEnabled()
                           ? ExecuteInDependencyOrder(rows, CheckBox1->isChecked(), fs_, ProgressToStatus(),
                                                      journal.get())
                           : ExecuteQueue(rows, CheckBox1->isChecked(), fs_, ProgressToStatus(), journal.get());
  FinishJournal(*journal);
  queueModel_->RowsChanged();
  ShowReport(report, rows);
  // Each successful dotted row contributes its Path and OriginalName as they stand after the run.
  std::vector<std::pair<Bytes, Bytes>> renamed;
  // Only names that start with "." need keeping shown: the rest are not copied.
  for (const QueueItem& r : rows)
    if (r.Result == RowResult::Succeeded && !r.OriginalName.empty() && r.OriginalName.front() == '.')
      renamed.emplace_back(r.Path, r.OriginalName);
  KeepRenamedShown(renamed);
  // Rows that neither succeeded nor failed count in neither total.
  std::size_t succeeded = 0, failed = 0;
  for (const QueueItem& r : rows) {
    succeeded += r.Result == RowResult::Succeeded;
    failed += r.Result == RowResult::Failed;
  }
  SetStatus(failed == 0 ? Shown(texts::AllDone())
                        : QStringLiteral("执行完毕：%1 项成功，%2 项失败。").arg(succeeded).arg(failed));
  RefreshBrowser();
}

// Asks first, giving the number of names the last run changed.
void TForm1::Button39Click() {
  if (!lastRunUndoable_) return;
  if (!dialogs_.Ask(this, QStringLiteral("撤销上一次执行，把 %1 项改回原来的名称吗？").arg(lastRunRenamed_)))
    return;
  UndoIntoRows(lastRunId_, QStringLiteral("上一次执行已经撤销。"));
}

// Lists the journaled runs, lets the user pick one and confirms with the number of rows it can
// undo. A cancelled choice, an id no longer found or a run with nothing undoable ends here.
void TForm1::Button40Click() {
  std::vector<std::string> warnings;
  const auto runs = ListRuns(DefaultJournalDirectory(), &warnings);
  if (runs.empty()) {
    dialogs_.Message(this, QStringLiteral("还没有执行记录。"));
    return;
  }
  const auto id = dialogs_.ChooseRun(this, runs);
  if (!id) return;
  const auto run = FindRun(runs, *id);
  if (!run) return;
  const std::size_t count = UndoableRows(*run);
  if (count == 0) {
    dialogs_.Message(this, QStringLiteral("这次执行没有可以撤销的改名。"));
    return;
  }
  if (!dialogs_.Ask(this, QStringLiteral("撤销 %1 在“%2”中的执行，把 %3 项改回原来的名称吗？")
                              .arg(RunTimeText(*run), ShownNative(run->directory))
                              .arg(count)))
    return;
  UndoIntoRows(run->id, QStringLiteral("这次执行已经撤销。"));
}

// Queue rows are indexed by native path; when two rows share a path, emplace keeps the first. Each
// undone entry is matched by its directory and the name the run gave it, and a matched row loses
// its verdict.
void TForm1::UndoIntoRows(const std::string& runId, const QString& alreadyUndone) {
  // Rows are found by the full native name the run gave them.
  RenameQueue& rows = queueModel_->rows();
  std::unordered_map<NativePath, std::size_t> rowOf;
  rowOf.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (const auto path = NativePathOf(rows[i])) rowOf.emplace(*path, i);
  std::size_t failed = 0;
  UndoOptions options;
  options.apply = true;
  options.frontend = Frontend::Window;
  options.progress = ProgressToStatus();
  options.onRow = [&](const UndoRow& r) {
    // An entry found already restored counts as a success.
    const bool ok = r.status == UndoStatus::Restored || r.status == UndoStatus::AlreadyRestored;
    failed += ok ? 0 : 1;
    const auto it = rowOf.find(JoinPath(r.dir, r.from));
    if (it == rowOf.end()) return;
    QueueItem& row = rows[it->second];
    row.Verdict = RowVerdict::NotPreviewed;
    if (ok) {
      DiskForm form;
      // On success the row's name is read back from the restored name, and its form flags are set
      // anew.
      row.OriginalName = ReadDiskName(r.to, form);
      row.NameInGb = form == DiskForm::Gb;
      row.Undecodable = form == DiskForm::Marked;
      row.Result = RowResult::Succeeded;
      row.Failure = RenameStatus::Done;
      return;
    }
    row.Result = RowResult::Failed;
    switch (r.status) {
      case UndoStatus::Gone: row.Failure = RenameStatus::SourceMissing; break;
      case UndoStatus::OldNameTaken: row.Failure = RenameStatus::TargetExists; break;
      case UndoStatus::Replaced: row.Failure = RenameStatus::Replaced; break;
      // Any other status takes the rename's own status, with Done turned into Failed because the
      // row did not come back.
      default: row.Failure = r.rename == RenameStatus::Done ? RenameStatus::Failed : r.rename; break;
    }
  };
  std::vector<std::string> warnings;
  const UndoReport report = UndoRun(fs_, DefaultJournalDirectory(), runId, options, &warnings);
  // Only the last run's undo state changes here. It stays undoable when entries were skipped or
  // the undo stopped, and its count becomes the number skipped.
  if (runId == lastRunId_) {
    // Rows left as they were can be brought back later.
    lastRunUndoable_ = report.skipped > 0 || report.stopped;
    lastRunRenamed_ = report.skipped;
    UpdateUndoButton();
  }
  // Rows and browser are refreshed before any message, so the dialog shows over the new state.
  queueModel_->RowsChanged();
  RefreshBrowser();
  if (!report.error.empty()) {
    dialogs_.Error(this, QStringLiteral("撤销未完成：") + ShownUtf8(report.error));
    return;
  }
  if (!report.alreadyUndoneBy.empty()) {  // by another window or the command line
    dialogs_.Message(this, alreadyUndone);
    return;
  }
  // The count the undo's journal records, as 记录 shows it.
  (void)failed;
  SetStatus(report.skipped == 0 ? QStringLiteral("撤销完毕！")
                                : QStringLiteral("撤销完毕，%1 项未能改回。").arg(report.skipped));
}

// ---- Replace, insert and delete rules ----

void TForm1::LabeledEdit4Change() {
  // This handler is remembered as the last preview, as a member function pointer.
  lastPreview_ = &TForm1::LabeledEdit4Change;
  RenameQueue& rows = queueModel_->RowsToRewrite();
  if (rows.empty()) return;
  // In extension mode the search text and both its options do not apply, so they are disabled and
  // only LabeledEdit5's text is used.
  const bool extension = CheckBox19->isChecked();
  JudgeScope judging = ScopeOnScreen();
  for (QWidget* w : std::initializer_list<QWidget*>{LabeledEdit4, CheckBox5, CheckBox6})
    w->setEnabled(!extension);
  if (extension) {
    PreviewExtension(rows, {Typed(LabeledEdit5->text())}, fs_, &judging);
  } else if (RegexCheck->isChecked()) {
    const ReplaceOptions o{Typed(LabeledEdit4->text()), Typed(LabeledEdit5->text()),
                           CheckBox5->isChecked(), CheckBox6->isChecked()};
    const RegexPreview p = PreviewRegexReplace(rows, o, DirectoryInCurrentDirectory(rows, fs_), fs_, &judging);
    queueModel_->NamesRewritten(judging);
    if (p.error)
      SetStatus(QStringLiteral("正则表达式有误（第 %1 个字符处）：%2")
                    .arg(p.error->offset + 1)
                    .arg(Shown(p.error->message)));
    else if (p.stopped)
      SetStatus(QStringLiteral("正则表达式过于复杂：%1 项超出匹配上限，保留原名").arg(p.stopped));
    else if (!p.problem.empty())
      SetStatus(QStringLiteral("代替字符有误：%1").arg(Shown(p.problem)));
    else
      SetStatus(QString());
    return;
  } else {
    const ReplaceOptions o{Typed(LabeledEdit4->text()), Typed(LabeledEdit5->text()),
                           CheckBox5->isChecked(), CheckBox6->isChecked()};
    // Plain replacement leaves the status line as it is.
    PreviewReplace(rows, o, DirectoryInCurrentDirectory(rows, fs_), fs_, &judging);
  }
  queueModel_->NamesRewritten(judging);
}

void TForm1::LabeledEdit6Change() {
  lastPreview_ = &TForm1::LabeledEdit6Change;
  RenameQueue& rows = queueModel_->RowsToRewrite();
  if (rows.empty()) return;
  // Inserting before the extension makes the position meaningless, so its spin edit is disabled.
  const bool append = CheckBox7->isChecked();
  SpinEdit3->setEnabled(!append);
  JudgeScope judging = ScopeOnScreen();
  PreviewInsert(rows, {Typed(LabeledEdit6->text()), SpinEdit3->value(), append}, fs_, &judging);
  queueModel_->NamesRewritten(judging);
}

void TForm1::SpinEdit4Change() {
  lastPreview_ = &TForm1::SpinEdit4Change;
  // Unlike the other rules, this one takes every row, previews with no judging scope and refreshes
  // all rows.
  RenameQueue& rows = queueModel_->rows();
  if (rows.empty()) return;
  const bool fromEnd = CheckBox8->isChecked();
  SpinEdit5->setEnabled(!fromEnd);
  const DeleteValues settled = PreviewDelete(rows, {SpinEdit4->value(), SpinEdit5->value(), fromEnd}, fs_);
  queueModel_->RowsChanged();
  // Setting a spin edit runs this handler again at once, nested, with the
  // settled values: it previews the same names.
  if (SpinEdit4->value() != settled.count) SpinEdit4->setValue(settled.count);
  if (SpinEdit5->value() != settled.position) SpinEdit5->setValue(settled.position);
}

// ---- Numbering ----

void TForm1::SetStartText(const Bytes& text) { LabeledEdit3->setText(Shown(text)); }

// With neither kind ticked there are no numbering options at all, and callers stop.
std::optional<NumberingOptions> TForm1::NumberingFromControls() const {
  NumberingOptions o;
  if (RadioButton1->isChecked()) o.kind = NumberKind::Digits;
  else if (RadioButton2->isChecked()) o.kind = NumberKind::Letters;
  else return std::nullopt;
  o.startText = Typed(LabeledEdit3->text());
  o.step = SpinEdit2->value();
  o.width = SpinEdit1->value();
  o.keepName = CheckBox2->isChecked();
  o.prefix = Typed(LabeledEdit1->text());
  o.suffix = Typed(LabeledEdit2->text());
  o.lowerLetters = CheckBox3->isChecked();
  o.perDirectory = PerDirectoryCheck->isChecked();
  return o;
}

void TForm1::CheckStartText(const NumberingOptions& o) const {
  // Said in the window's own words; the command line keeps its English text.
  if (o.kind == NumberKind::Digits && !TryStrToInt(o.startText))
    throw UserError(GbText("编号开始于须是整数（-2147483648 至 2147483647），“") + o.startText +
                    GbText("”不是。"));
}

void TForm1::LabeledEdit1Change() {
  lastPreview_ = &TForm1::LabeledEdit1Change;
  RenameQueue& rows = queueModel_->RowsToRewrite();
  if (rows.empty()) return;
  // Keeping the name disables the suffix edit. A bad start text throws before any row is named.
  LabeledEdit2->setEnabled(!CheckBox2->isChecked());
  const auto o = NumberingFromControls();
  if (!o) return;
  CheckStartText(*o);
  JudgeScope judging = ScopeOnScreen();
  PreviewNumbering(rows, *o, fs_, &judging);
  queueModel_->NamesRewritten(judging);
}

void TForm1::UpDown1ChangingEx(int direction) {
  const auto o = NumberingFromControls();
  if (!o) return;
  CheckStartText(*o);
  // When stepping yields no text, the start text stays as typed.
  if (const auto text = SteppedStartText(*o, direction)) SetStartText(*text);
}

// Digits restart at "0" and disable the lower-case box. Letters enable that box and restart at "a"
// or "A" according to it.
void TForm1::RadioButton1Click() {
  if (RadioButton1->isChecked()) {
    CheckBox3->setEnabled(false);
    SetStartText("0");
  } else if (RadioButton2->isChecked()) {
    CheckBox3->setEnabled(true);
    SetStartText(CheckBox3->isChecked() ? "a" : "A");
  }
}

void TForm1::CheckBox3Click() {
  const Bytes startText = Typed(LabeledEdit3->text());
  // Only the case of what is typed changes; the numbering kind is not consulted.
  SetStartText(CheckBox3->isChecked() ? AnsiLowerCase(startText) : AnsiUpperCase(startText));
}

// ---- Conversions ----

void TForm1::RadioButton3Click() {
  lastPreview_ = &TForm1::RadioButton3Click;
  RenameQueue& rows = queueModel_->RowsToRewrite();
  if (rows.empty()) return;
  // The enabling follows the ticked buttons, but only once the queue has rows.
  CheckBox4->setEnabled(RadioButton11->isChecked());
  Edit1->setEnabled(RadioButton11->isChecked());
  PinyinWordsCheck->setEnabled(RadioButton5->isChecked());
  PinyinInitialsCheck->setEnabled(RadioButton5->isChecked());
  // The first ticked button in this order decides.
  const std::pair<QRadioButton*, Conversion> order[] = {
      {RadioButton3, Conversion::DigitsToChinese}, {RadioButton4, Conversion::ChineseToDigits},
      {RadioButton5, Conversion::Pinyin},
      {RadioButton6, Conversion::Upper},           {RadioButton7, Conversion::Lower},
      {RadioButton8, Conversion::UpperFirst},      {RadioButton9, Conversion::Alternate},
      {RadioButton10, Conversion::Swap},           {RadioButton11, Conversion::UpperWords},
      {MoreConversionsRadio, static_cast<Conversion>(MoreConversionsCombo->currentData().toInt())}};
  // The last entry takes its conversion from the combo's item data, cast from int.
  const auto chosen = std::find_if(std::begin(order), std::end(order),
                                   [](const auto& o) { return o.first->isChecked(); });
  if (chosen == std::end(order)) return;
  // Without CheckBox4 the separator is empty.
  const Bytes separator = CheckBox4->isChecked() ? Typed(Edit1->text()) : Bytes();
  JudgeScope judging = ScopeOnScreen();
  const PinyinReading pinyin{PinyinWordsCheck->isChecked(), PinyinInitialsCheck->isChecked()};
  PreviewConversion(rows, {chosen->second, separator, pinyin}, fs_, &judging);
  queueModel_->NamesRewritten(judging);
}

// ---- Content operations page ----

void TForm1::RadioButton14Click() {
  // DecideContentEnabling works from the ticks alone. Each optional state it returns is applied to
  // its widgets, and an empty one leaves them as they are.
  ContentOptions o;
  o.insert = RadioButton15->isChecked();
  o.extract = RadioButton16->isChecked();
  o.startChar = CheckBox13->isChecked();
  o.endChar = CheckBox14->isChecked();
  o.trim = CheckBox15->isChecked();
  o.blankLines = CheckBox16->isChecked();
  o.blankLinesEnabled = CheckBox16->isEnabled();
  const ContentEnabling e = DecideContentEnabling(o);
  // Ticking 删除 runs this handler once more, from the same state.
  if (e.tickDelete) RadioButton14->setChecked(true);
  const auto apply = [](std::optional<bool> state, std::initializer_list<QWidget*> widgets) {
    if (!state) return;
    for (QWidget* w : widgets) w->setEnabled(*state);
  };
  apply(e.endLine, {CheckBox10, SpinEdit7});
  apply(e.insertText, {Memo3});
  apply(e.startCharacter, {CheckBox13, SpinEdit10});
  apply(e.endCharacter, {CheckBox14, SpinEdit11});
  apply(e.trim, {CheckBox15});
  apply(e.blankLines, {CheckBox16});
}

ContentPageOptions TForm1::ContentPageFromControls() const {
  // A box counts only when it is both ticked and enabled. The end line also needs its spin edit
  // enabled, and the text is read only while Memo3 is enabled. With no operation ticked, operation
  // keeps its default.
  const auto on = [](const QCheckBox* c) { return c->isChecked() && c->isEnabled(); };
  ContentPageOptions o;
  if (RadioButton14->isChecked()) o.operation = ContentOperation::Delete;
  else if (RadioButton15->isChecked()) o.operation = ContentOperation::Insert;
  else if (RadioButton16->isChecked()) o.operation = ContentOperation::Extract;
  o.fromLine = on(CheckBox9);
  o.fromLineValue = SpinEdit6->value();
  o.toLine = on(CheckBox10) && SpinEdit7->isEnabled();
  o.toLineValue = SpinEdit7->value();
  o.fromChar = on(CheckBox13);
  o.fromCharValue = SpinEdit10->value();
  o.toChar = on(CheckBox14);
  o.toCharValue = SpinEdit11->value();
  o.trim = on(CheckBox15);
  o.dropBlank = on(CheckBox16);
  o.fromHead = on(CheckBox17);
  o.fromEnd = on(CheckBox18);
  if (Memo3->isEnabled()) o.text = Typed(Memo3->toPlainText());
  return o;
}

// Invalid options leave the rows untouched and return false. The notes replace the status line's
// tooltip, one per line.
bool TForm1::PreviewExtractNames() {
  RenameQueue& rows = queueModel_->rows();
  const ContentPageOptions o = ContentPageFromControls();
  if (CheckContentOptions(o) != ContentOptionsError::None) return false;
  const auto notes = PreviewExtractName(rows, o, fs_);
  queueModel_->RowsChanged();
  // Why some rows keep their names, for whoever asks.
  QStringList lines;
  for (const ExtractNote& note : notes) lines << Shown(note.text);
  StatusText->setToolTip(lines.join(QLatin1Char('\n')));
  return true;
}

void TForm1::ContentPageChange() {
  // Only the extract operation previews names, and only when the queue has rows.
  if (!RadioButton16->isChecked() || queueModel_->rows().empty()) return;
  lastPreview_ = &TForm1::ContentPageChange;
  PreviewExtractNames();
}

void TForm1::Button31Click() {
  const ContentPageOptions o = ContentPageFromControls();
  // The options are checked before the queue, so a mistake is reported even when the queue is
  // empty.
  if (const ContentOptionsError e = CheckContentOptions(o); e != ContentOptionsError::None) {
    dialogs_.Message(this, Shown(ContentOptionsErrorText(e)));
    return;
  }
  RenameQueue& rows = queueModel_->rows();
  if (rows.empty()) return;
  // Extraction renames: the names are previewed again, then the shared run path does the rest.
  if (o.operation == ContentOperation::Extract) {
    // Rows added since the last change of an option have no name yet.
    PreviewExtractNames();
    Button15Click();
    return;
  }
  // The confirmation counts only the rows that are files at this moment.
  std::size_t files = 0;
  for (const QueueItem& r : rows)
    if (const auto file = NativePathOf(r)) files += fs_.Kind(*file) == EntryKind::File;
  const QString operation =
      o.operation == ContentOperation::Delete ? QStringLiteral("删除") : QStringLiteral("插入");
  if (!dialogs_.Ask(this, QStringLiteral("确定对 %1 个文件的内容执行“%2”吗？").arg(files).arg(operation)))
    return;
  const auto journal = BeginJournal(RuleInWords(Button31));
  if (!journal) return;
  const auto results = EditFiles(rows, o, CheckBox1->isChecked(), fs_, ProgressToStatus());
  QStringList lines;
  std::size_t failed = 0, rewritten = 0;
  // results[i] belongs to rows[i]. Notes are gathered for one error box shown at the end.
  for (std::size_t i = 0; i < results.size(); ++i) {
    const EditResult& r = results[i];
    if (!r.note.empty()) lines << Shown(r.note);
    failed += r.outcome == EditOutcome::Failed;
    // Each rewritten file with the copy made of it, so that undo can put it back.
    if (r.outcome == EditOutcome::Edited)
      if (const auto file = NativePathOf(rows[i])) rewritten += journal->Rewritten(*file, r.backup);
  }
  FinishJournal(*journal, rewritten);
  SetStatus(failed == 0 ? Shown(texts::AllDone())
                        : QStringLiteral("执行完毕：%1 个文件未能改写。").arg(failed));
  RefreshBrowser();
  if (!lines.isEmpty()) dialogs_.Error(this, lines.join(QLatin1Char('\n')));
}

// ---- String lists and list execution ----

namespace {
const QString kChooseMode =
    QStringLiteral("请选择操作类型：\"目录及文件改名\" 或 \"文件内容替换\"");

}  // namespace

// A name that does not convert, or converts to an empty path, is not a directory.
bool TForm1::IsDirectoryHere(const Bytes& name) {
  // Looked up in the directory the browser shows, whatever the row's path.
  const auto native = GbToNative(name);
  return native && !native->empty() && fs_.IsDirectory(*native);
}

// Rename mode copies every queue row's name into the list; content mode adds one placeholder line
// to be edited. With neither mode ticked, the user is asked to choose.
void TForm1::AddToList(StringListModel& list, const char* placeholder) {
  if (RadioButton12->isChecked()) {
    std::vector<Bytes> names;
    for (const QueueItem& r : queueModel_->rows()) names.push_back(r.OriginalName);
    list.Append(std::move(names));
  } else if (RadioButton13->isChecked()) {
    list.Append({GbText(placeholder)});
  } else {
    dialogs_.Message(this, kChooseMode);
  }
}

// An empty list has nothing to remove; otherwise the selected rows go.
void TForm1::DeleteSelected(QTreeView* view, StringListModel& list) {
  if (list.rows().empty()) return;
  list.RemoveRows(SelectedRows(view, list.rows().size()));
}

void TForm1::Button33Click() { AddToList(*oldStrings_, "输入换掉字符串"); }
void TForm1::Button36Click() { AddToList(*newStrings_, "输入代替字符串"); }
void TForm1::Button18Click() { DeleteSelected(ListView2, *oldStrings_); }
void TForm1::Button29Click() { DeleteSelected(ListView3, *newStrings_); }
void TForm1::Button19Click() { oldStrings_->Clear(); }
void TForm1::Button28Click() { newStrings_->Clear(); }

// Nothing happens unless the queue and both lists have rows.
void TForm1::Button30Click() {
  RenameQueue& queue = queueModel_->rows();
  const auto& olds = oldStrings_->rows();
  const auto& news = newStrings_->rows();
  if (queue.empty() || olds.empty() || news.empty()) return;
  const auto progress = ProgressToStatus();
  // Every pair needs its partners: refuse before anything is touched.
  const auto refuse = [&](const QString& what, std::size_t have) {
    dialogs_.Message(this, QStringLiteral("原串列表有 %1 行，%2只有 %3 行，不能执行！")
                               .arg(olds.size()).arg(what).arg(have));
  };
  const bool renameMode = RadioButton12->isChecked();
  // The lengths are checked only in the two list modes. A shortfall names the list that is too
  // short, with its row count.
  if (renameMode || RadioButton13->isChecked()) {
    switch (CheckListLengths(olds.size(), news.size(), queue.size(), renameMode)) {
      case ListShortfall::NewList: return refuse(QStringLiteral("新串列表"), news.size());
      case ListShortfall::Queue: return refuse(QStringLiteral("文件列表"), queue.size());
      case ListShortfall::None: break;
    }
  }
  if (renameMode) {
    const auto journal = BeginJournal(QStringLiteral("列表改名 %1 项").arg(olds.size()));
    if (!journal) return;
    const auto report =
        RenameByList(queue, olds, news, CheckBox1->isChecked(), fs_, progress, journal.get());
    FinishJournal(*journal);
    ClearVerdicts(queue);  // the outcome replaces the forecast
    queueModel_->RowsChanged();
    ShowReport(report, queue);
    // Row i carries the outcome of old line i, renamed in the first row's directory.
    std::vector<std::pair<Bytes, Bytes>> renamed;
    // Each renamed entry is kept in view under the first row's directory, with the name
    // ListRenameTarget gives for line i.
    for (std::size_t i = 0; i < olds.size() && i < queue.size(); ++i)
      if (queue[i].Result == RowResult::Succeeded)
        renamed.emplace_back(queue[0].Path, ListRenameTarget(olds[i], news[i]));
    KeepRenamedShown(renamed);
  } else if (RadioButton13->isChecked()) {
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < olds.size(); ++i) pairs.emplace_back(olds[i], news[i]);
    const auto journal = BeginJournal(RuleInWords(Button30));
    if (!journal) return;
    std::vector<ContentNote> notes;
    std::vector<ContentRewrite> rewrites;
    // The callback tells ReplaceInFiles whether row i names a directory, looked up by its name
    // alone.
    const auto error = ReplaceInFiles(
        queue, pairs, CheckBox1->isChecked(), fs_,
        [this, &queue](std::size_t i) { return IsDirectoryHere(queue[i].OriginalName); }, progress, &notes,
        {}, &rewrites);
    std::size_t rewritten = 0;
    for (const ContentRewrite& r : rewrites)
      if (const auto file = NativePathOf(queue[r.row])) rewritten += journal->Rewritten(*file, r.backup);
    FinishJournal(*journal, rewritten);
    // Skipped files and close calls of the encoding, for whoever asks.
    QStringList lines;
    for (const ContentNote& note : notes) lines << Shown(note.text);
    StatusText->setToolTip(lines.join(QLatin1Char('\n')));
    // The error is raised only after the journal is finished and the notes are set, so the
    // rewrites stay recorded. The done status and the browser refresh are then skipped.
    if (error) throw UserError(*error);
  } else {
    dialogs_.Message(this, kChooseMode);
  }
  SetStatus(Shown(texts::AllDone()));
  RefreshBrowser();
}

// ---- Block moves ----

void TForm1::MoveQueueRows(Move move, const char* status) {
  RenameQueue& rows = queueModel_->rows();
  // The flags move with the block, so SelectRows selects the same rows at their new places. When
  // MoveBlock reports no move, neither the model nor the status changes.
  std::vector<bool> selected = SelectedRows(ListView1, rows.size());
  if (!MoveBlock(rows, selected, move)) return;
  Rejudge();  // duplicates and order depend on the order of the rows
  queueModel_->RowsChanged();
  SelectRows(ListView1, selected);
  SetStatus(QString::fromUtf8(status));
}

void TForm1::MoveListRows(QTreeView* view, StringListModel& list, Move move) {
  // List rows carry no verdicts, so nothing is judged again.
  std::vector<bool> selected = SelectedRows(view, list.rows().size());
  if (!MoveBlock(list.rows(), selected, move)) return;
  list.RowsChanged();
  SelectRows(view, selected);
}

void TForm1::Button5Click() { MoveQueueRows(Move::Top, "文件移顶完毕！"); }
void TForm1::Button6Click() { MoveQueueRows(Move::Up, "文件上移完毕！"); }
void TForm1::Button7Click() { MoveQueueRows(Move::Down, "文件下移完毕！"); }
void TForm1::Button8Click() { MoveQueueRows(Move::Bottom, "文件移底完毕！"); }
void TForm1::Button34Click() { MoveListRows(ListView2, *oldStrings_, Move::Top); }
void TForm1::Button20Click() { MoveListRows(ListView2, *oldStrings_, Move::Up); }
void TForm1::Button21Click() { MoveListRows(ListView2, *oldStrings_, Move::Down); }
void TForm1::Button35Click() { MoveListRows(ListView2, *oldStrings_, Move::Bottom); }
void TForm1::Button37Click() { MoveListRows(ListView3, *newStrings_, Move::Top); }
void TForm1::Button27Click() { MoveListRows(ListView3, *newStrings_, Move::Up); }
void TForm1::Button26Click() { MoveListRows(ListView3, *newStrings_, Move::Down); }
void TForm1::Button38Click() { MoveListRows(ListView3, *newStrings_, Move::Bottom); }

// ---- List text files ----

void TForm1::SaveExport(const Bytes& defaultName, const std::string& text) {
  // The dialog opens in the current directory and offers the default name.
  const auto chosen = dialogs_.SaveFile(this, QStringLiteral("文本文件 (*.txt)"),
                                        ShownNative(fs_.CurrentDirectory()),
                                        Shown(defaultName));
  if (!chosen) return;
  // ".txt" is always appended, so the file written is not the one picked:
  // ask before replacing it.
  const QString target = *chosen + QStringLiteral(".txt");
  const NativePath native = NativeOf(target);
  if (fs_.Exists(native) &&
      !dialogs_.Ask(this, QStringLiteral("文件 \"%1\" 已存在，要替换它吗？").arg(target)))
    return;
  // The whole text goes through WriteFileAtomic; a failure throws a UserError naming the target.
  if (!fs_.WriteFileAtomic(native, text))
    throw UserError(texts::CannotWrite(Typed(target)));
}

void TForm1::Button9Click() {
  const RenameQueue& rows = queueModel_->rows();
  if (rows.empty()) {
    dialogs_.Message(this, QStringLiteral("文件列表没有内容,不能导出文件!"));
    return;
  }
  // The default name is built from the prefix and the clock's current time.
  const Bytes name = DefaultExportName("FileList", clock_());
  SetStatus(Shown(texts::Processing()));
  SaveExport(name, QueueExportText(rows));
  SetStatus(QStringLiteral("文件导出完毕！"));
}

void TForm1::ExportList(StringListModel& list, const char* prefix, const char* emptyMessage) {
  if (list.rows().empty()) {
    dialogs_.Message(this, QString::fromUtf8(emptyMessage));
    return;
  }
  SaveExport(DefaultExportName(prefix, clock_()), ListExportText(list.rows()));
}

void TForm1::Button23Click() { ExportList(*oldStrings_, "OldList", "原串列表没有内容,不能导出文件!"); }
void TForm1::Button24Click() { ExportList(*newStrings_, "NewList", "新串列表没有内容,不能导出文件!"); }

void TForm1::ImportList(StringListModel& list) {
  // The dialog starts from the last file opened, which is remembered only when one is chosen.
  const auto chosen =
      dialogs_.OpenFile(this, QStringLiteral("文本文件 (*.txt *.log)"), lastOpenFile_);
  if (chosen) {
    lastOpenFile_ = *chosen;
    const auto bytes = fs_.ReadFile(NativeOf(*chosen));
    if (!bytes) throw UserError(texts::CannotRead(Typed(*chosen)));
    const ImportedList imported = ulmaro::ImportList(*bytes);
    list.Append(imported.lines);
    // invalidRow 0 means every line read cleanly; otherwise the row it gives is reported.
    if (imported.invalidRow != 0)
      dialogs_.Message(this, QStringLiteral("第 %1 行含有无效的 UTF-8 字节，已用“?”代替。").arg(imported.invalidRow));
  }
  // Reached even when the dialog is cancelled: in content mode an empty queue is pointed out.
  if (RadioButton13->isChecked() && queueModel_->rows().empty())
    dialogs_.Message(this, QStringLiteral("请将文件添加至文件列表"));
}

void TForm1::Button22Click() { ImportList(*oldStrings_); }
void TForm1::Button25Click() { ImportList(*newStrings_); }
