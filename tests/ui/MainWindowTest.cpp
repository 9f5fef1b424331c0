// The window on the offscreen platform. Dialogs are scripted: nothing modal
// ever opens here.

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <cmath>

#include "PhotoFixture.h"
#include "TempDir.h"
#include <unistd.h>
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/NativeText.h"
#include "app/TemplatePage.h"
#include "app/Unit1.h"
#include "app/Widgets.h"
#include "app/Unit2.h"
#include "platform/FileSystem.h"
#include "platform/PrivateFiles.h"
#include "run/Journal.h"
#include "pages/ContentPreview.h"
#include "pages/ListRename.h"
#include "pages/NameRules.h"
#include "verdict/Judge.h"
#include "verdict/Reasons.h"
#include "text/Codec.h"

using namespace ulmaro;

// Dialog hooks a test can script. Texts shown are recorded in the lists below, and answers come
// from the fields that the test sets before acting.
class ScriptedDialogs : public Dialogs {
 public:
  QStringList messages, errors, urls, questions;
  void Message(QWidget*, const QString& text) override { messages << text; }
  void Error(QWidget*, const QString& text) override { errors << text; }
  // Records the question, then answers with `answer`.
  bool Ask(QWidget*, const QString& text) override {
    questions << text;
    return answer;
  }
  std::optional<QString> OpenFile(QWidget*, const QString&, const QString&) override {
    return openAnswer;
  }
  std::optional<QString> SaveFile(QWidget*, const QString&, const QString&,
                                  const QString&) override {
    return saveAnswer;
  }
  void OpenUrl(const QUrl& url) override { urls << url.toString(); }
  // Keeps the list it was given in `listed`. It returns nothing unless `chooseOlder` is set and at
  // least two runs are listed; then it returns the id at index 1.
  std::optional<std::string> ChooseRun(QWidget*, const std::vector<RunSummary>& runs) override {
    listed = runs;
    if (!chooseOlder || runs.size() < 2) return std::nullopt;
    return runs[1].id;
  }
  // True by default, so confirmations go ahead unless a test says no.
  bool answer = true;
  // Both start empty, the same as a cancelled file dialog.
  std::optional<QString> openAnswer, saveAnswer;
  bool chooseOlder = false;  // ChooseRun picks the run before the newest
  // The run list passed to the most recent ChooseRun call, kept for inspection.
  std::vector<RunSummary> listed;
};

namespace {

// Display text of one queue column, row by row. The tests read 0 as the name, 1 as the preview, 2
// as the directory and 3 as the outcome.
QStringList Column(TForm1& w, int column) {
  QStringList out;
  for (int r = 0; r < w.queue().rowCount(); ++r)
    out << w.queue().data(w.queue().index(r, column), Qt::DisplayRole).toString();
  return out;
}

void SelectRows(QAbstractItemView* view, std::initializer_list<int> rows) {
  // Clears first, so only the given rows end up selected.
  view->clearSelection();
  // Each row is selected as a whole from its column-0 index.
  for (int r : rows)
    view->selectionModel()->select(view->model()->index(r, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Any role of one queue cell, for checks on verdicts, icons, tooltips and accessibility texts.
QVariant Cell(TForm1& w, int row, int column, int role) {
  return w.queue().data(w.queue().index(row, column), role);
}

// The reason text for a verdict, converted from GB bytes to UTF-8 without failing on bad bytes,
// for comparison with what the model shows.
QString Reason(RowVerdict v) { return QString::fromStdString(GbToUtf8Lossy(VerdictReason(v))); }

// Every entry of the browser in display order, with directories in brackets such as [src].
QStringList Shown(TForm1& w) {
  QStringList out;
  for (int r = 0; r < w.fileList().rowCount(); ++r)
    out << w.fileList().data(w.fileList().index(r), Qt::DisplayRole).toString();
  return out;
}

// Trimmed, because directory items are indented in the list.
QStringList Directories(TForm1& w) {
  QStringList out;
  for (int i = 0; i < w.DirectoryListBox1->count(); ++i)
    out << w.DirectoryListBox1->item(i)->text().trimmed();
  return out;
}

// Drags `data` over the queue and drops it there; true when the queue took it.
bool DropOnQueue(TForm1& w, QMimeData* data) {
  // Events go to the viewport, which is the widget that receives drops in an item view.
  QWidget* target = w.ListView1->viewport();
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  // As with real drags, a refused enter gets no drop.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// Exact match on the display text, so a directory must be given with its brackets. Returns -1 when
// no row matches.
int FileRow(TForm1& w, const QString& text) {
  for (int r = 0; r < w.fileList().rowCount(); ++r)
    if (w.fileList().data(w.fileList().index(r), Qt::DisplayRole).toString() == text) return r;
  return -1;
}
}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Each test gets fresh instances through Window and loses them in cleanup.
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<TForm1> w_;
  std::unique_ptr<TAboutBox> about_;

  // A window browsing a fresh directory with the given files and folders.
  TForm1& Window(std::initializer_list<const char*> files,
                 std::initializer_list<const char*> dirs = {}) {
    // The old window and About box go before the directory they used is replaced.
    w_.reset();
    about_.reset();
    dir_ = std::make_unique<TempDir>();
    // Each file's content is its own name, so later checks can tell which file a name now points
    // to.
    for (const char* f : files) dir_->WriteFile(f, f);
    for (const char* d : dirs) dir_->MakeDir(d);
    dialogs_ = std::make_unique<ScriptedDialogs>();
    w_ = std::make_unique<TForm1>(SystemFileSystem(), *dialogs_,
                                  QString::fromStdString(dir_->path()));
    // The About box shares the scripted dialogs, and the window only gets a pointer to it; about_
    // owns it.
    about_ = std::make_unique<TAboutBox>(*dialogs_);
    w_->SetAboutBox(about_.get());
    return *w_;
  }

 private slots:
  void initTestCase() {
    static int argc = 0;
    // Application setup and the settings folder, done once for the whole run.
    SetUpApplication(*qApp);
    // Settings (presets, the last used) in a folder of these tests alone.
    static TempDir config;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
    (void)argc;
  }
  // Window first, then the About box it points to, then the directory it browses.
  void cleanup() {
    w_.reset();
    about_.reset();
    dir_.reset();
  }

  // A freshly activated window: first page, no mode ticked, empty status and count, default field
  // values, and the filter combo hidden.
  void startsOnPageZeroWithNothingTicked() {
    TForm1& w = Window({});
    w.FormActivate();
    QCOMPARE(w.TabbedNotebook1->currentIndex(), 0);
    for (QRadioButton* r : w.findChildren<QRadioButton*>()) QVERIFY2(!r->isChecked(), qPrintable(r->objectName()));
    QCOMPARE(w.Status(), QString());
    QCOMPARE(w.Label3->text(), QString());
    QCOMPARE(w.windowTitle(), QStringLiteral("Ulmaro文件工具v1.2测试版"));
    QCOMPARE(w.TabbedNotebook1->tabText(3), QStringLiteral("内容操作"));
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("0"));
    QCOMPARE(w.SpinEdit4->value(), 0);
    QCOMPARE(w.SpinEdit5->value(), 1);
    QVERIFY(w.FilterComboBox1->isHidden());
  }

  void pagesTickTheirModeButtons() {
    TForm1& w = Window({});
    // Showing page 2 ticks RadioButton1 even though RadioButton2 was ticked before.
    w.RadioButton2->setChecked(true);
    w.TabbedNotebook1->setCurrentIndex(2);
    QVERIFY(w.RadioButton1->isChecked());
    QVERIFY(!w.RadioButton2->isChecked());

    // With page 2 shown and 字母编号 ticked, activation ticks 数字编号 again.
    w.RadioButton2->setChecked(true);
    w.FormActivate();
    QVERIFY(w.RadioButton1->isChecked());

    // Page 1 ticks RadioButton12 in place of RadioButton1.
    w.TabbedNotebook1->setCurrentIndex(1);
    QVERIFY(w.RadioButton12->isChecked());
    QVERIFY(!w.RadioButton1->isChecked());
    w.RadioButton13->setChecked(true);
    w.FormActivate();
    QVERIFY(w.RadioButton12->isChecked());

    // Page 3 leaves RadioButton13 as it was ticked.
    w.RadioButton13->setChecked(true);
    w.TabbedNotebook1->setCurrentIndex(3);
    QVERIFY(!w.RadioButton12->isChecked());
    QVERIFY(w.RadioButton13->isChecked());
  }

  void helpAboutAndTheErrorBox() {
    TForm1& w = Window({});
    // Help writes a message rather than opening anything.
    w.Button10->click();
    QCOMPARE(dialogs_->messages,
             QStringList{QStringLiteral("Ulmaro文件批量改名器v1.2测试版,暂未提供帮助文件!")});
    QCOMPARE(ApplicationTitle(), QStringLiteral("Ulmaro文件批量改名器v1.2测试版"));
    // A second click must not open a second box; the same box is shown.
    w.Button11->click();
    w.Button11->click();
    QVERIFY(about_->isVisible());
    QCOMPARE(about_->windowTitle(), QStringLiteral("关于"));
    // The About picture is drawn from the compiled-in icon.
    const QImage picture = ProgramIcon(49).toImage();
    QVERIFY(picture.pixelColor(24, 40).alpha() > 0);
    QVERIFY(!about_->isModal());
    // OK only hides the box, so Button11 can show it again below.
    about_->OKButton->click();
    QVERIFY(!about_->isVisible());
    w.Button11->click();
    QVERIFY(about_->isVisible());
    // Clicking the contact label opens a mailto address through the dialog hooks.
    about_->Label2Click();
    QCOMPARE(dialogs_->urls, QStringList{QStringLiteral("mailto:") + TAboutBox::Contact()});
    w.show();
    w.Button12->click();  // 退出 closes the About box with the window
    QVERIFY(!w.isVisible());
    QVERIFY(!about_->isVisible());
  }

  void selectAllAddsRealEntriesInListOrder() {
    // The browser lists [.] first and [..] second, so [..] sits at row 1.
    TForm1& w = Window({"c.txt"}, {"a", "b"});
    QCOMPARE(FileRow(w, QStringLiteral("[..]")), 1);
    // Adds every real entry, directories first, and skips the [.] and [..] entries.
    w.Button1->click();
    QCOMPARE(Column(w, 0), (QStringList{"a", "b", "c.txt"}));
    // Every row keeps the directory it was added from.
    QCOMPARE(Column(w, 2), QStringList(3, QString::fromStdString(dir_->path())));
    // The preview column stays empty while no rule is filled in.
    QCOMPARE(Column(w, 1), QStringList(3, QString()));
    QCOMPARE(w.Label3->text(), QStringLiteral("3"));
    QCOMPARE(w.Status(), QStringLiteral("文件添加完毕！"));
  }

  void addTwiceAddsTwiceAndRowsKeepTheirDirectory() {
    TForm1& w = Window({"x.txt", "我的文件.bmp"}, {"sub"});
    dir_->WriteFile("sub/in.txt", "in");
    // Row 0 is [.], which is selected but never added.
    SelectRows(w.FileListBox1, {FileRow(w, "x.txt"), FileRow(w, "我的文件.bmp"), 0});
    w.Button2->click();
    // A second click appends the same entries again; the queue keeps duplicates.
    w.Button2->click();
    QCOMPARE(Column(w, 0), (QStringList{"x.txt", "我的文件.bmp", "x.txt", "我的文件.bmp"}));
    QVERIFY(w.ChangeDirectory(*dir_ / "sub"));
    w.Button1->click();
    // Rows added after the directory change carry the new directory, while earlier rows keep
    // theirs.
    QCOMPARE(Column(w, 2).last(), ShownNative(*dir_ / "sub"));
    QCOMPARE(Column(w, 2).first(), QString::fromStdString(dir_->path()));
    // Nothing selected: nothing added, texts still written.
    w.Button4->click();
    w.FileListBox1->clearSelection();
    w.Button2->click();
    QCOMPARE(w.queue().rowCount(), 0);
    QCOMPARE(w.Label3->text(), QStringLiteral("0"));
    QCOMPARE(w.Status(), QStringLiteral("文件添加完毕！"));
  }

  void removeAndClear() {
    TForm1& w = Window({"0", "1", "2", "3", "4"});
    // With an empty queue, removal writes neither the status nor the count.
    w.Button3->click();  // empty queue: nothing at all
    QCOMPARE(w.Status(), QString());
    QCOMPARE(w.Label3->text(), QString());
    w.Button1->click();
    // Rows 1 and 3 go, which leaves 0, 2 and 4 in order.
    SelectRows(w.ListView1, {1, 3});
    w.Button3->click();
    QCOMPARE(Column(w, 0), (QStringList{"0", "2", "4"}));
    QCOMPARE(w.Label3->text(), QStringLiteral("3"));
    QCOMPARE(w.Status(), QStringLiteral("文件移除完毕！"));
    SelectRows(w.ListView1, {0});
    w.ListView1->setFocus();
    QTest::keyClick(w.ListView1, Qt::Key_Delete);  // the key does what 移除 does
    QCOMPARE(Column(w, 0), (QStringList{"2", "4"}));
    w.Button4->click();
    // Clearing an empty queue still writes the count and the status.
    w.Button4->click();
    QCOMPARE(w.Label3->text(), QStringLiteral("0"));
    QCOMPARE(w.Status(), QStringLiteral("文件清除完毕！"));
  }

  void maskEntryFiltersAndGrowsHistoryOnce() {
    TForm1& w = Window({"a.txt", "b.log", "c.TXT"}, {"d.txt", "e"});
    const auto before = w.MaskHistory().size();
    w.Edit2->setText(QStringLiteral("*.txt"));
    // The mask is applied when Return is pressed in the field.
    QTest::keyClick(w.Edit2, Qt::Key_Return);
    QStringList shown;
    for (int r = 0; r < w.fileList().rowCount(); ++r)
      shown << w.fileList().data(w.fileList().index(r), Qt::DisplayRole).toString();
    // Matching ignores case, so c.TXT stays. Directories are filtered too: [d.txt] is listed while
    // [e] is not.
    QCOMPARE(shown, (QStringList{"[.]", "[..]", "[d.txt]", "a.txt", "c.TXT"}));
    QCOMPARE(w.MaskHistory().size(), before + 1);
    w.Edit2->setText(QStringLiteral("*.TXT"));
    QTest::keyClick(w.Edit2, Qt::Key_Return);
    QCOMPARE(w.FileMask(), QStringLiteral("*.TXT"));  // applies, though the history has it
    w.Edit2->setText(QStringLiteral("*.*"));
    QTest::keyClick(w.Edit2, Qt::Key_Return);
    // Seven rows: [.], [..], two directories and three files.
    QCOMPARE(w.FileMask(), QStringLiteral("*.*"));  // back to every entry
    QCOMPARE(w.fileList().rowCount(), 7);
    // A plain key press neither applies the mask nor adds to the history.
    QTest::keyClick(w.Edit2, Qt::Key_A);
    QCOMPARE(w.MaskHistory().size(), before + 1);
    // A mask of odd characters lists nothing and breaks nothing.
    w.Edit2->setText(QStringLiteral("[;*?\\"));
    QTest::keyClick(w.Edit2, Qt::Key_Return);
    // Only [.] and [..] remain.
    QCOMPARE(w.fileList().rowCount(), 2);
  }

  void directoryListOpensSubdirectoriesAndAncestors() {
    TForm1& w = Window({"top.txt"}, {"子目录"});
    dir_->WriteFile("子目录/inner.txt", "x");
    QListWidgetItem* sub = nullptr;
    for (int i = 0; i < w.DirectoryListBox1->count(); ++i)
      if (w.DirectoryListBox1->item(i)->text().trimmed() == QStringLiteral("子目录"))
        sub = w.DirectoryListBox1->item(i);
    QVERIFY(sub);
    // Activation is emitted directly, the same as a double click or Enter on the item.
    emit w.DirectoryListBox1->itemActivated(sub);
    QCOMPARE(w.CurrentDirectory(), ShownNative(*dir_ / "子目录"));
    // The browser now lists the subdirectory's files.
    QVERIFY(FileRow(w, "inner.txt") >= 0);
    // The first item is the root; opening it shows "/" without [.] and [..].
    emit w.DirectoryListBox1->itemActivated(w.DirectoryListBox1->item(0));
    QCOMPARE(w.CurrentDirectory(), QStringLiteral("/"));
    QCOMPARE(FileRow(w, "[..]"), -1);
    QCOMPARE(w.DriveComboBox1->currentText(), QStringLiteral("/"));
  }

  // When the current directory is removed, a refresh climbs to its parent.
  void vanishedDirectoryFallsBackToItsParent() {
    TForm1& w = Window({}, {"gone"});
    QVERIFY(w.ChangeDirectory(*dir_ / "gone"));
    QVERIFY(::rmdir((*dir_ / "gone").c_str()) == 0);
    w.RefreshBrowser();
    QCOMPARE(w.CurrentDirectory(), QString::fromStdString(dir_->path()));
    QVERIFY2(w.Status().contains(QStringLiteral("已不存在")), qPrintable(w.Status()));  // and says so
    // A directory that does not exist is refused and returns false.
    QVERIFY(!w.ChangeDirectory(*dir_ / "never"));
  }

  void eachRunButtonAndArrowHasItsOwnName() {
    TForm1& w = Window({});
    QStringList names;
    // Seven 执行 buttons share the same visible text.
    for (QPushButton* b : {w.Button15, w.Button16, w.Button17, w.Button13, w.Button14, w.Button30,
                           w.Button31}) {
      QCOMPARE(b->text(), QStringLiteral("执行"));
      // Each accessible name starts with the button text and adds more, so screen readers can tell
      // the buttons apart.
      QVERIFY2(b->accessibleName().startsWith(QStringLiteral("执行")) &&
                   b->accessibleName() != b->text(),
               qPrintable(b->accessibleName()));
      names << b->accessibleName();
    }
    names.removeDuplicates();
    // All seven names stay after duplicates are removed, so each is unique.
    QCOMPARE(names.size(), 7);
    QCOMPARE(w.Button15->accessibleName(), QStringLiteral("执行替换"));
    for (QToolButton* arrow : {w.UpDown1->upButton(), w.UpDown1->downButton()}) {
      const QString name = arrow->accessibleName();
      // The arrows need a non-empty accessible name.
      QVERIFY2(!name.isEmpty() && name.at(0).unicode() > 0x2E80, qPrintable(name));
    }
  }

  void queueColumnsShareTheWidthAndShowWholeNamesInTooltips() {
    TForm1& w = Window({"a-rather-long-file-name-that-the-column-cannot-hold.txt"});
    // A fixed window size, so the column widths below do not depend on the platform's default
    // size.
    w.resize(900, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Button1->click();
    QCOMPARE(w.ListView1->textElideMode(), Qt::ElideMiddle);
    const int original = w.ListView1->columnWidth(QueueModel::OriginalColumn);
    // The original and new-name columns split the spare width equally. Splitting an odd width
    // leaves a difference of one pixel at most.
    QVERIFY(std::abs(original - w.ListView1->columnWidth(QueueModel::NewNameColumn)) <= 1);
    QVERIFY2(original > 150, qPrintable(QString::number(original)));
    const int path = w.ListView1->columnWidth(QueueModel::PathColumn);
    QVERIFY(path >= w.ListView1->fontMetrics().horizontalAdvance(QStringLiteral("/home/user")));
    // Widening the window widens the two name columns alike.
    w.resize(1100, 700);
    QApplication::processEvents();
    QVERIFY(w.ListView1->columnWidth(QueueModel::OriginalColumn) > original + 50);
    QCOMPARE(w.ListView1->columnWidth(QueueModel::PathColumn), path);
    // Tooltips carry the whole text that the middle elision hides: the full native path for the
    // name, and the directory for the path column.
    QCOMPARE(Cell(w, 0, QueueModel::OriginalColumn, Qt::ToolTipRole).toString(),
             ShownNative(*dir_ / "a-rather-long-file-name-that-the-column-cannot-hold.txt"));
    QCOMPARE(Cell(w, 0, QueueModel::PathColumn, Qt::ToolTipRole).toString(),
             QString::fromStdString(dir_->path()));
  }

  void gbkNamesAreQueuedShownDecodedAndRepaired() {
    TForm1& w = Window({});
    const std::string gbk = "\xd6\xd0\xce\xc4.txt";  // 中文.txt written under GBK
    // The file is written under its raw bytes, which are not valid UTF-8.
    dir_->WriteFile(gbk, "x");
    w.RefreshBrowser();
    QVERIFY(Shown(w).contains(QStringLiteral("中文.txt")));

    // Given on the command line: its bytes reach the queue as they are.
    const StartPlan plan = PlanStart({dir_->path() + "/./" + gbk, dir_->path() + "/missing"}, SystemFileSystem());
    QCOMPARE(plan.queued.size(), std::size_t(1));
    QCOMPARE(plan.queued[0], *dir_ / gbk);
    QCOMPARE(plan.start, dir_->native());
    QCOMPARE(plan.missing.size(), std::size_t(1));
    // QueuePaths returns how many rows it added.
    QCOMPARE(w.QueuePaths(plan.queued), std::size_t(1));
    // A name that is not UTF-8 shows decoded, marked with its encoding.
    QCOMPARE(Column(w, 0), (QStringList{QStringLiteral("中文.txt [GBK]")}));
    QVERIFY(Cell(w, 0, QueueModel::OriginalColumn, Qt::ToolTipRole).toString().endsWith(QStringLiteral("GBK 编码的名称")));

    // Dropped from a file manager: the URL escapes its bytes.
    QMimeData files;
    // The percent escapes carry the bytes of the name written above, so the drop reaches the same
    // file.
    files.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(dir_->path()) + "/%D6%D0%CE%C4.txt")});
    QVERIFY(DropOnQueue(w, &files));
    QCOMPARE(Column(w, 0).size(), 2);
    QCOMPARE(Column(w, 0)[1], QStringLiteral("中文.txt [GBK]"));

    // The same entry twice: the first row repairs it, the second repeats it.
    PreviewConversion(w.queue().RowsToRewrite(), {Conversion::GbkToUtf8, {}, {}}, SystemFileSystem());
    QCOMPARE(w.queue().rows()[0].Verdict, RowVerdict::Ready);
    QCOMPARE(w.queue().rows()[1].Verdict, RowVerdict::Duplicate);
  }

  void pathsGivenOrDroppedAreQueued() {
    TForm1& w = Window({"a.txt", "b.txt", "c.txt"}, {"sub"});
    const QString dir = QString::fromStdString(dir_->path());
    // A trailing slash is dropped from the directory, and the missing path is skipped, so two rows
    // are added.
    QCOMPARE(w.QueuePaths({*dir_ / "a.txt", *dir_ / "sub/", *dir_ / "missing"}), std::size_t(2));
    QCOMPARE(Column(w, 0), (QStringList{"a.txt", "sub"}));
    QCOMPARE(Column(w, 2), (QStringList{dir, dir}));
    QCOMPARE(w.Label3->text(), QStringLiteral("2"));
    QCOMPARE(w.Status(), QStringLiteral("文件添加完毕！"));

    // Files and folders dropped from a file manager arrive as file URLs.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(dir + QStringLiteral("/b.txt")),
                   QUrl::fromLocalFile(dir + QStringLiteral("/c.txt")),
                   QUrl::fromLocalFile(dir + QStringLiteral("/sub"))});
    QVERIFY(DropOnQueue(w, &files));
    // Dropped URLs are appended after the existing rows. Duplicates are kept, so sub appears
    // twice.
    QCOMPARE(Column(w, 0), (QStringList{"a.txt", "sub", "b.txt", "c.txt", "sub"}));
    QCOMPARE(w.Label3->text(), QStringLiteral("5"));
    // Plain text and remote addresses are not taken.
    QMimeData text;
    text.setText(QStringLiteral("a.txt"));
    // A drop of plain text is refused.
    QVERIFY(!DropOnQueue(w, &text));
    QMimeData remote;
    // A URL that is not a local file is refused too.
    remote.setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
    QVERIFY(!DropOnQueue(w, &remote));
    QCOMPARE(w.queue().rowCount(), 5);
    // The queued rows rename like any other.
    w.LabeledEdit4->setText(QStringLiteral("b"));
    w.LabeledEdit5->setText(QStringLiteral("B"));
    // The dropped rows rename like any other: b.txt becomes B.txt.
    w.Button15->click();
    QVERIFY(dir_->Exists("B.txt"));
  }

  void dotNamesShowForDotMasksAndAfterTheProgramsOwnRenames() {
    TForm1& w = Window({"a.txt", ".cfg", ".b.txt"}, {".git", "src"});
    // Names that start with a dot are hidden under the default mask, in the file list and in the
    // directory list alike.
    QCOMPARE(Shown(w), (QStringList{"[.]", "[..]", "[src]", "a.txt"}));
    QVERIFY(!Directories(w).contains(QStringLiteral(".git")));
    w.SetFileMask(QStringLiteral(".*"));
    QCOMPARE(Shown(w), (QStringList{"[.]", "[..]", "[.git]", ".b.txt", ".cfg"}));
    QVERIFY(Directories(w).contains(QStringLiteral(".git")));
    // A semicolon separates masks; each name is shown if any one of them matches.
    w.SetFileMask(QStringLiteral(".cfg;*.txt"));
    QCOMPARE(Shown(w), (QStringList{"[.]", "[..]", ".cfg", "a.txt"}));
    w.SetFileMask(QStringLiteral("*.*"));

    // A name this run gave a leading dot stays in sight until the directory changes.
    SelectRows(w.FileListBox1, {FileRow(w, "a.txt")});
    w.Button2->click();
    // An insertion of "." at the default position gives a.txt the name .a.txt.
    w.LabeledEdit6->setText(QStringLiteral("."));
    w.Button15->click();
    QCOMPARE(Column(w, 3), QStringList{"成功"});
    QVERIFY(FileRow(w, ".a.txt") >= 0);
    // .cfg was not renamed by this run, so it stays hidden.
    QVERIFY(FileRow(w, ".cfg") < 0);
    w.RefreshBrowser();
    // A refresh of the same directory keeps the renamed entry in view.
    QVERIFY(FileRow(w, ".a.txt") >= 0);
    QVERIFY(w.ChangeDirectory(*dir_ / "src"));
    // Leaving the directory and coming back forgets it, and .a.txt is hidden again.
    QVERIFY(w.ChangeDirectory(dir_->native()));
    QVERIFY(FileRow(w, ".a.txt") < 0);
  }

  void typingANameInTheBrowserListsJumpsToIt() {
    TForm1& w = Window({"apple.txt", "banana.txt", "berry.txt", "Bin.log"}, {"alpha", "beta"});
    QTest::keyClicks(w.FileListBox1, QStringLiteral("ber"));
    QCOMPARE(w.FileListBox1->currentIndex().row(), FileRow(w, "berry.txt"));
    // Waiting past the keyboard input interval ends the typed search, so the next keys start a new
    // one.
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(w.FileListBox1, QStringLiteral("bi"));  // case is ignored
    QCOMPARE(w.FileListBox1->currentIndex().row(), FileRow(w, "Bin.log"));
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(w.FileListBox1, QStringLiteral("be"));  // brackets of [beta] are not typed
    QCOMPARE(w.FileListBox1->currentIndex().row(), FileRow(w, "[beta]"));
    // The row found by typing is selected as well as current.
    QVERIFY(w.FileListBox1->selectionModel()->isRowSelected(FileRow(w, "[beta]"), {}));

    QTest::keyClicks(w.DirectoryListBox1, QStringLiteral("be"));  // indented in the list
    QCOMPARE(w.DirectoryListBox1->currentItem()->text().trimmed(), QStringLiteral("beta"));
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    // Typing finds entries beyond the current directory's children among the listed entries.
    QTest::keyClicks(w.DirectoryListBox1, QStringLiteral("tmp"));
    QCOMPARE(w.DirectoryListBox1->currentItem()->text().trimmed(), QStringLiteral("tmp"));
  }

  void replaceRuleEnablingAndPreview() {
    TForm1& w = Window({"我的文件.bmp", "abcABC.txt"}, {"my.docs"});
    // Empty queue: ticking 修改扩展名 changes nothing, not even enabling.
    w.CheckBox19->setChecked(true);
    QVERIFY(w.LabeledEdit4->isEnabled());
    w.CheckBox19->setChecked(false);
    w.Button1->click();
    // Directories come first in the queue, then files in browser order.
    QCOMPARE(Column(w, 0), (QStringList{"my.docs", "abcABC.txt", "我的文件.bmp"}));
    w.LabeledEdit4->setText(QStringLiteral("文件"));
    w.LabeledEdit5->setText(QStringLiteral("图片"));
    // The preview updates as the replacement text is typed; no button is needed.
    QCOMPARE(Column(w, 1), (QStringList{"my.docs", "abcABC.txt", "我的图片.bmp"}));
    w.LabeledEdit4->setText(QStringLiteral("b"));
    w.LabeledEdit5->setText(QStringLiteral("x"));
    w.CheckBox5->setChecked(true);
    w.CheckBox6->setChecked(true);
    // With both boxes ticked, every b, whatever its case, becomes x.
    QCOMPARE(Column(w, 1)[1], QStringLiteral("axcAxC.txt"));
    w.LabeledEdit4->setText(QStringLiteral("docs"));
    w.LabeledEdit5->setText(QStringLiteral("files"));
    QCOMPARE(Column(w, 1)[0], QStringLiteral("my.files"));  // a directory has no extension
    w.CheckBox19->setChecked(true);
    // In extension mode the search field and its two option boxes are disabled.
    for (QWidget* x : std::initializer_list<QWidget*>{w.LabeledEdit4, w.CheckBox5, w.CheckBox6})
      QVERIFY(!x->isEnabled());
    QCOMPARE(Column(w, 1), (QStringList{"my.files", "abcABC.files", "我的文件.files"}));
    w.CheckBox19->setChecked(false);
    QVERIFY(w.LabeledEdit4->isEnabled());
    // The status still shows the last queue action.
    QCOMPARE(w.Status(), QStringLiteral("文件添加完毕！"));  // rules write no status
  }

  void insertRuleEnablingAndPreview() {
    TForm1& w = Window({"MyFile.bmp"});
    w.CheckBox7->setChecked(true);
    // Ticking the box with an empty queue does not change enabling.
    QVERIFY(w.SpinEdit3->isEnabled());  // empty queue
    w.CheckBox7->setChecked(false);
    w.Button1->click();
    w.LabeledEdit6->setText(QStringLiteral("Img"));
    w.SpinEdit3->setValue(2);
    // Position 2 puts the text after the first character: MyFile becomes MImgyFile.
    QCOMPARE(Column(w, 1), QStringList{"MImgyFile.bmp"});
    // Typed values outside the range are used as typed.
    w.SpinEdit3->editor()->setText(QStringLiteral("0"));
    QCOMPARE(Column(w, 1), QStringList{"ImgMyFile.bmp"});
    w.CheckBox7->setChecked(true);
    QVERIFY(!w.SpinEdit3->isEnabled());
    // With the box ticked, the position is disabled and the text goes at the end of the name,
    // before the extension.
    QCOMPARE(Column(w, 1), QStringList{"MyFileImg.bmp"});
  }

  void deleteRuleSettlesItsValues() {
    TForm1& w = Window({"abc.txt"});
    w.Button1->click();
    // Three steps delete three characters, so abc goes and only .txt is left.
    w.SpinEdit4->stepBy(1);
    w.SpinEdit4->stepBy(1);
    w.SpinEdit4->stepBy(1);
    QCOMPARE(Column(w, 1), QStringList{".txt"});
    w.SpinEdit4->stepBy(1);
    QCOMPARE(w.SpinEdit4->value(), 4);
    // At 4 the deletion would take more than the name before the extension, so the name is left as
    // it was.
    QCOMPARE(Column(w, 1), QStringList{"abc.txt"});
    w.SpinEdit4->stepBy(1);
    // A further step keeps the value at 4.
    QCOMPARE(w.SpinEdit4->value(), 4);
    QCOMPARE(Column(w, 1), QStringList{"abc.txt"});
    w.CheckBox8->setChecked(true);
    QVERIFY(!w.SpinEdit5->isEnabled());
    w.SpinEdit4->setValue(2);
    // With CheckBox8 ticked, SpinEdit5 is disabled, and deleting two characters leaves a.txt.
    QCOMPARE(Column(w, 1), QStringList{"a.txt"});

    TForm1& w2 = Window({"abcdef.txt", "ab.txt"});
    w2.Button1->click();
    w2.SpinEdit4->stepBy(1);
    w2.SpinEdit5->editor()->setText(QStringLiteral("9"));
    // The typed 9 settles to 3.
    QCOMPARE(w2.SpinEdit5->value(), 3);
    // Deleting one character at position 3 leaves ab.txt as it was, since that name has no third
    // character before the extension, and turns abcdef.txt into abdef.txt.
    QCOMPARE(Column(w2, 1), (QStringList{"ab.txt", "abdef.txt"}));
  }

  void executeAppliesTheLastRuleWithProgressAndBackups() {
    TForm1& w = Window({"report.txt", "report~bak.txt", "taken.txt", "take.txt"});
    QString status = w.Status();
    // With an empty queue, 执行 changes nothing, not even the status.
    w.Button15->click();  // empty queue: nothing at all
    QCOMPARE(w.Status(), status);
    SelectRows(w.FileListBox1, {FileRow(w, "report.txt"), FileRow(w, "take.txt")});
    w.Button2->click();
    w.LabeledEdit4->setText(QStringLiteral("e"));
    w.LabeledEdit5->setText(QStringLiteral("en"));
    w.CheckBox1->setChecked(true);
    w.Button16->click();  // any 执行 applies what the queue holds
    QCOMPARE(Column(w, 0), (QStringList{"renport.txt", "take.txt"}));
    // take.txt would become taken.txt, which exists, so its row fails while report.txt succeeds.
    QCOMPARE(Column(w, 1), (QStringList{"renport.txt", "taken.txt"}));
    QCOMPARE(Column(w, 3), (QStringList{"成功", "失败"}));
    QCOMPARE(w.Status(), QStringLiteral("执行完毕：1 项成功，1 项失败。"));
    // The file that already had the backup name keeps its own content; the backup does not
    // overwrite it.
    QCOMPARE(QString::fromStdString(dir_->ReadFile("report~bak.txt")), QStringLiteral("report~bak.txt"));
    QVERIFY(!dir_->Exists("take~bak.txt"));  // a row that fails keeps no backup
    // The existing taken.txt still holds its own content.
    QCOMPARE(QString::fromStdString(dir_->ReadFile("taken.txt")), QStringLiteral("taken.txt"));
    QVERIFY(FileRow(w, "renport.txt") >= 0);  // the browser was re-read
    QVERIFY(FileRow(w, "report.txt") < 0);
  }

  void numberingDigitsLettersAndTheErrorBox() {
    TForm1& w = Window({"a.txt", "b.txt", "c.doc"});
    // With an empty queue, invalid start text gives no error and is reset to 0.
    w.LabeledEdit3->setText(QStringLiteral("abc"));
    w.RadioButton1->setChecked(true);  // empty queue: no error at all
    QVERIFY(dialogs_->errors.isEmpty());
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("0"));
    QVERIFY(!w.CheckBox3->isEnabled());
    w.Button1->click();
    w.LabeledEdit1->setText(QStringLiteral("img"));
    w.SpinEdit1->setValue(3);
    w.LabeledEdit3->setText(QStringLiteral("1"));
    // Three digits with a start of 1 give 001, 002 and 003.
    QCOMPARE(Column(w, 1), (QStringList{"img001.txt", "img002.txt", "img003.doc"}));
    w.CheckBox2->setChecked(true);
    QVERIFY(!w.LabeledEdit2->isEnabled());
    // With CheckBox2 ticked, LabeledEdit2 is disabled and each original name follows its number.
    QCOMPARE(Column(w, 1), (QStringList{"img001a.txt", "img002b.txt", "img003c.doc"}));

    w.LabeledEdit3->setText(QStringLiteral("abc"));
    // Text that is not a whole number raises one error box, which gives the accepted range, and
    // the preview keeps its last names.
    QCOMPARE(dialogs_->errors,
             QStringList{QStringLiteral("编号开始于须是整数（-2147483648 至 2147483647），“abc”不是。")});
    QCOMPARE(Column(w, 1), (QStringList{"img001a.txt", "img002b.txt", "img003c.doc"}));
    w.UpDown1->upButton()->click();  // the up-down raises it too
    QCOMPARE(dialogs_->errors.size(), 2);
    // The arrow does not replace the bad text.
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("abc"));

    // Up-down with digits.
    w.LabeledEdit3->setText(QStringLiteral("0"));
    w.UpDown1->downButton()->click();
    // The down arrow does nothing at 0.
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("0"));
    w.SpinEdit2->setValue(5);
    w.LabeledEdit3->setText(QStringLiteral("1"));
    w.UpDown1->downButton()->click();
    // With a step of 5, the down arrow takes 1 to -4. From -4 a further press does nothing.
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("-4"));
    w.UpDown1->downButton()->click();
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("-4"));
    w.UpDown1->upButton()->click();
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("1"));
    // The step also spaces the numbers: 1, 6, 11.
    QCOMPARE(Column(w, 1), (QStringList{"img001a.txt", "img006b.txt", "img011c.doc"}));
    // The arrows stop at the ends of what a start text holds: no error box.
    w.LabeledEdit3->setText(QStringLiteral("2147483645"));
    w.UpDown1->upButton()->click();
    // 2147483645 + 5 would pass the int maximum, so the arrow stops at 2147483647.
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("2147483647"));
    w.UpDown1->upButton()->click();
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("2147483647"));
    // A start given in the $ form is also accepted by the arrow and ends at the same maximum.
    w.LabeledEdit3->setText(QStringLiteral("$7FFFFFFF"));
    w.UpDown1->upButton()->click();
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("2147483647"));
    w.LabeledEdit3->setText(QStringLiteral("-2147483648"));
    w.UpDown1->downButton()->click();
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("-2147483648"));
    w.UpDown1->upButton()->click();
    // The up arrow from the minimum adds the step of 5.
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("-2147483643"));
    // None of these limits raised a new error box.
    QCOMPARE(dialogs_->errors.size(), 2);
    w.LabeledEdit3->setText(QStringLiteral("1"));

    // Letters, lower case, and the up-down.
    w.SpinEdit2->setValue(1);
    w.CheckBox2->setChecked(false);
    w.RadioButton2->setChecked(true);
    QVERIFY(w.CheckBox3->isEnabled());
    // Letter mode replaces the digit start with A. The width of 3 pads the letters with zeros.
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("A"));
    QCOMPARE(Column(w, 1), (QStringList{"img00A.txt", "img00B.txt", "img00C.doc"}));
    w.LabeledEdit3->setText(QStringLiteral("AZ"));
    w.UpDown1->upButton()->click();
    // The letters carry like digits: AZ plus 1 is BA.
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("BA"));
    w.CheckBox3->setChecked(true);
    // Lower case rewrites the start text and the names.
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("ba"));
    QCOMPARE(Column(w, 1), (QStringList{"img0ba.txt", "img0bb.txt", "img0bc.doc"}));
    w.CheckBox3->setChecked(false);
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("BA"));

    // Showing the page, or coming back to the window on it, starts digits anew.
    w.TabbedNotebook1->setCurrentIndex(2);
    QVERIFY(w.RadioButton1->isChecked());
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("0"));
    w.RadioButton2->setChecked(true);
    w.FormActivate();
    QVERIFY(w.RadioButton1->isChecked());
    QCOMPARE(w.LabeledEdit3->text(), QStringLiteral("0"));
    QVERIFY(!w.CheckBox3->isEnabled());
    QCOMPARE(dialogs_->errors.size(), 2);
  }

  void regexReplaceShowsItsErrorAndPreviewsCaptures() {
    TForm1& w = Window({"第1集.mp4", "第12集.mp4"});
    w.Button1->click();
    w.RegexCheck->setChecked(true);
    w.LabeledEdit4->setText(QStringLiteral("第(\\d+)集"));
    w.LabeledEdit5->setText(QStringLiteral("E$1"));
    // Each $1 is replaced by the digits that the group captured.
    QCOMPARE(Column(w, 1), (QStringList{"E12.mp4", "E1.mp4"}));
    w.LabeledEdit4->setText(QStringLiteral("第(\\d+集"));
    // The broken pattern reports its error in the status line.
    QVERIFY2(w.Status().startsWith(QStringLiteral("正则表达式有误")), qPrintable(w.Status()));
    // Each preview keeps the original name while the pattern does not compile.
    QCOMPARE(Column(w, 1), Column(w, 0));  // no name until the pattern compiles
    w.RegexCheck->setChecked(false);  // the plain replace finds nothing
    QCOMPARE(Column(w, 1), Column(w, 0));
  }

  void pinyinByWordsAndTheOtherConversions() {
    TForm1& w = Window({"重庆.txt"});
    w.Button1->click();
    QVERIFY(!w.PinyinWordsCheck->isEnabled() || !w.RadioButton5->isChecked());
    w.RadioButton5->setChecked(true);
    // Character by character, the first syllable gets its most common reading.
    QCOMPARE(Column(w, 1), QStringList{"ZhongQing.txt"});
    w.PinyinWordsCheck->setChecked(true);
    // Reading by words gives the reading that belongs to the whole word.
    QCOMPARE(Column(w, 1), QStringList{"ChongQing.txt"});
    w.PinyinInitialsCheck->setChecked(true);
    QCOMPARE(Column(w, 1), QStringList{"CQ.txt"});
    w.MoreConversionsCombo->setCurrentIndex(0);  // 简体→繁体
    w.MoreConversionsRadio->setChecked(true);
    // The other conversions disable the words box.
    QVERIFY(!w.PinyinWordsCheck->isEnabled());
    QCOMPARE(Column(w, 1), QStringList{"重慶.txt"});
  }

  void conversionGroupCases() {
    TForm1& w = Window({"hello big world.txt"});
    // With an empty queue, the radio changes no enabling.
    w.RadioButton6->setChecked(true);  // empty queue: nothing, enabling kept
    QVERIFY(w.CheckBox4->isEnabled());
    w.Button1->click();
    w.RadioButton7->setChecked(true);
    QCOMPARE(Column(w, 1), QStringList{"hello big world.txt"});
    w.RadioButton6->setChecked(true);
    QVERIFY(!w.CheckBox4->isEnabled() && !w.Edit1->isEnabled());
    // Upper case covers the extension too, and disables the separator box and field.
    QCOMPARE(Column(w, 1), QStringList{"HELLO BIG WORLD.TXT"});
    w.RadioButton9->setChecked(true);
    // The case alternates over letters only: spaces and the dot do not count, so b, the sixth
    // letter, is lower case.
    QCOMPARE(Column(w, 1), QStringList{"HeLlO bIg WoRlD.tXt"});
    w.RadioButton11->setChecked(true);
    QVERIFY(w.CheckBox4->isEnabled() && w.Edit1->isEnabled());
    QCOMPARE(Column(w, 1), QStringList{"Hello Big World.txt"});
    w.Edit1->setText(QStringLiteral("_"));
    // The separator field has no effect until CheckBox4 is ticked; then spaces become the
    // separator.
    QCOMPARE(Column(w, 1), QStringList{"Hello Big World.txt"});
    w.CheckBox4->setChecked(true);
    QCOMPARE(Column(w, 1), QStringList{"Hello_Big_World.txt"});

    TForm1& n = Window({"第十二集.mp4", "第10集.mp4"});
    n.Button1->click();
    n.RadioButton4->setChecked(true);
    const QStringList digits = Column(n, 1);
    QCOMPARE(digits, (QStringList{"第10集.mp4", "第12集.mp4"}));
    n.RadioButton3->setChecked(true);
    // Digits become numerals everywhere in the name, the extension included.
    QCOMPARE(Column(n, 1), (QStringList{"第十集.mp四", "第十二集.mp四"}));
    n.RadioButton4->setChecked(true);
    // Switching back gives the same names as before, so each conversion starts again from the
    // original.
    QCOMPARE(Column(n, 1), digits);

    TForm1& p = Window({"中国.txt"});
    p.Button1->click();
    p.RadioButton5->setChecked(true);
    QCOMPARE(Column(p, 1), QStringList{"ZhongGuo.txt"});

    // Each button converts the original name, not the last preview.
    TForm1& c = Window({"abc DEF.txt"});
    c.Button1->click();
    c.RadioButton8->setChecked(true);
    // Only the first letter is raised, and the separator box is disabled.
    QCOMPARE(Column(c, 1), QStringList{"Abc DEF.txt"});
    QVERIFY(!c.CheckBox4->isEnabled());
    c.RadioButton10->setChecked(true);
    // Each letter's case is swapped.
    QCOMPARE(Column(c, 1), QStringList{"ABC def.TXT"});
  }

  void listPageAddDeleteAndRenameByList() {
    TForm1& w = Window({"a.txt", "readme", "taken.txt", "x.txt"}, {"photos.2020"});
    w.Button1->click();  // photos.2020, a.txt, readme, taken.txt, x.txt
    // On page 0 this button only asks for a mode to be chosen.
    w.Button33->click();
    QCOMPARE(dialogs_->messages.last(),
             QStringLiteral("请选择操作类型：\"目录及文件改名\" 或 \"文件内容替换\""));
    w.TabbedNotebook1->setCurrentIndex(1);
    w.Button33->click();
    // Page 1 fills the old list with all five queued names.
    QCOMPARE(w.oldStrings().rowCount(), 5);
    w.RadioButton13->setChecked(true);
    w.Button36->click();
    // A new row starts with a placeholder text.
    QCOMPARE(w.newStrings().data(w.newStrings().index(0, 0), Qt::DisplayRole).toString(),
             QStringLiteral("输入代替字符串"));
    w.Button28->click();
    QCOMPARE(w.newStrings().rowCount(), 0);

    // Keep photos.2020, a.txt, readme, x.txt; x.txt goes to an existing name.
    SelectRows(w.ListView2, {3});
    // Removing taken.txt from the old list leaves four names.
    w.Button18->click();
    QCOMPARE(w.oldStrings().rowCount(), 4);
    for (const char* n : {"trip", "b", "notes"}) {
      w.RadioButton13->setChecked(true);
      w.Button36->click();
      w.newStrings().setData(w.newStrings().index(w.newStrings().rowCount() - 1, 0),
                             QString::fromUtf8(n), Qt::EditRole);
    }
    w.RadioButton12->setChecked(true);
    // Three new names for four old ones: the run is refused with a message naming the new list,
    // and nothing is renamed.
    w.Button30->click();  // the new list is one short: refused, nothing touched
    QVERIFY(dialogs_->messages.last().contains(QStringLiteral("新串列表")));
    QVERIFY(dir_->Exists("a.txt"));
    w.RadioButton13->setChecked(true);
    w.Button36->click();
    w.newStrings().setData(w.newStrings().index(3, 0), QStringLiteral("taken"), Qt::EditRole);
    w.RadioButton12->setChecked(true);
    w.Button30->click();
    // The text after the dot stays: photos.2020 becomes trip.2020 and a.txt becomes b.txt, while
    // readme becomes notes.
    QVERIFY(dir_->Exists("trip.2020") && dir_->Exists("b.txt") && dir_->Exists("notes"));
    // x.txt would become taken.txt, which exists, so it keeps its content and name.
    QCOMPARE(QString::fromStdString(dir_->ReadFile("x.txt")), QStringLiteral("x.txt"));
    QCOMPARE(Column(w, 0).mid(0, 4), (QStringList{"photos.2020", "a.txt", "readme", "taken.txt"}));
    QCOMPARE(Column(w, 1).mid(0, 4), (QStringList{"trip.2020", "b.txt", "notes", ""}));
    // The outcomes sit on the queue rows by position, so the fourth row shows the failure.
    QCOMPARE(Column(w, 3), (QStringList{"成功", "成功", "成功", "失败", ""}));
    // The status reads 全部完成！ even though one row failed.
    QCOMPARE(w.Status(), QStringLiteral("全部完成！"));
  }

  void rowsFarFromTheScreenAreJudgedBeforeAnyoneSeesThem() {
    // A preview judges the rows near the screen at once and the rest later;
    // a verdict of a far row must never be the one of its old new name.
    TForm1& w = Window({"g399.txt"});
    // Names f000 to f399 sort before g399.txt, so f399.txt is row 399 and g399.txt row 400.
    for (int i = 0; i < 400; ++i)
      dir_->WriteFile(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')).toStdString(), "");
    w.RefreshBrowser();
    w.Button1->click();
    QCOMPARE(w.queue().rowCount(), 401);
    const auto verdict = [&w](int row) {
      // The verdict is read through the model role, which is what the view draws.
      return static_cast<RowVerdict>(Cell(w, row, 1, QueueModel::VerdictRole).toInt());
    };
    w.LabeledEdit4->setText(QStringLiteral("f"));
    w.LabeledEdit5->setText(QStringLiteral("h"));  // f399.txt -> h399.txt
    QCOMPARE(verdict(0), RowVerdict::Ready);
    QCOMPARE(verdict(399), RowVerdict::Ready);
    w.LabeledEdit5->setText(QStringLiteral("g"));  // f399.txt -> g399.txt, on disk
    QCOMPARE(verdict(0), RowVerdict::Ready);
    // f399 would become g399, which exists on disk, so its row is taken.
    QCOMPARE(verdict(399), RowVerdict::Taken);
    QVERIFY(!Cell(w, 399, 1, Qt::DecorationRole).isNull());
    // The rows themselves are judged for whoever takes them.
    w.LabeledEdit5->setText(QStringLiteral("h"));
    // Reading the rows directly must also give the new verdict, not one left from the previous
    // name.
    QCOMPARE(w.queue().rows()[399].Verdict, RowVerdict::Ready);
    w.LabeledEdit5->setText(QStringLiteral("g"));
    QCOMPARE(w.queue().rows()[399].Verdict, RowVerdict::Taken);
    // Left alone, the window judges the rest and repaints.
    w.LabeledEdit5->setText(QStringLiteral("h"));
    QSignalSpy changes(&w.queue(), &QAbstractItemModel::dataChanged);
    // With nothing else going on, exactly one change signal comes for the rows judged later.
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(verdict(399), RowVerdict::Ready);
  }

  void previewMarksTakenDuplicateHiddenAndInvalidNames() {
    TForm1& w = Window({"a.doc", "a.txt", "b.txt", "b.x", "c.txt"});
    SelectRows(w.FileListBox1, {FileRow(w, "a.doc"), FileRow(w, "a.txt"), FileRow(w, "b.txt"),
                                FileRow(w, "c.txt")});
    w.Button2->click();
    // Before any rule, no row carries a mark.
    for (int r = 0; r < 4; ++r) QVERIFY(Cell(w, r, 1, Qt::DecorationRole).isNull());

    QSignalSpy changes(&w.queue(), &QAbstractItemModel::dataChanged);
    w.CheckBox19->setChecked(true);
    w.LabeledEdit5->setText(QStringLiteral("x"));
    // One signal for ticking the box, one for the typed text.
    QCOMPARE(changes.size(), 2);  // one signal per preview, whatever the number of rows
    // Every extension becomes x: a.doc and a.txt both become a.x.
    QCOMPARE(Column(w, 1), (QStringList{"a.x", "a.x", "b.x", "c.x"}));
    // The second a.x is a duplicate of the first; b.x already exists on disk; c.x is free.
    const RowVerdict expected[] = {RowVerdict::Ready, RowVerdict::Duplicate, RowVerdict::Taken,
                                   RowVerdict::Ready};
    for (int r = 0; r < 4; ++r) {
      QCOMPARE(Cell(w, r, 1, QueueModel::VerdictRole).toInt(), static_cast<int>(expected[r]));
      const bool marked = IsFailing(expected[r]);
      // Only failing verdicts get an icon, and their accessibility text is the reason.
      QCOMPARE(!Cell(w, r, 1, Qt::DecorationRole).isNull(), marked);
      QCOMPARE(Cell(w, r, 1, Qt::AccessibleDescriptionRole).toString(),
               marked ? Reason(expected[r]) : QString());
      QCOMPARE(Cell(w, r, 0, Qt::DecorationRole).isNull(), true);  // only the 新名 cell
    }
    QVERIFY(!Reason(RowVerdict::Taken).isEmpty());
    QVERIFY(Cell(w, 2, 1, Qt::ToolTipRole).toString().contains(Reason(RowVerdict::Taken)));
    QVERIFY(Cell(w, 1, 1, Qt::ToolTipRole).toString().contains(Reason(RowVerdict::Duplicate)));
    // A ready row's tooltip is just the new name.
    QCOMPARE(Cell(w, 0, 1, Qt::ToolTipRole).toString(), QStringLiteral("a.x"));

    // Moving the duplicate first moves the mark with the order.
    SelectRows(w.ListView1, {1});
    // Moving the second a.txt row to the top makes it the first a.x, so it is ready and the row
    // below it becomes the duplicate.
    w.Button5->click();
    QCOMPARE(Cell(w, 0, 1, QueueModel::VerdictRole).toInt(), static_cast<int>(RowVerdict::Ready));
    QCOMPARE(Cell(w, 1, 1, QueueModel::VerdictRole).toInt(),
             static_cast<int>(RowVerdict::Duplicate));

    // A leading dot warns; a name past the length limit fails.
    w.CheckBox19->setChecked(false);
    w.LabeledEdit4->setText(QStringLiteral("c"));
    w.LabeledEdit5->setText(QStringLiteral("."));
    // Replacing c with a dot gives ..txt, a name that starts with a dot.
    QCOMPARE(Column(w, 1)[3], QStringLiteral("..txt"));
    QCOMPARE(Cell(w, 3, 1, QueueModel::VerdictRole).toInt(), static_cast<int>(RowVerdict::Hidden));
    QVERIFY(!Cell(w, 3, 1, Qt::DecorationRole).isNull());
    QCOMPARE(Cell(w, 3, 1, Qt::AccessibleDescriptionRole).toString(), Reason(RowVerdict::Hidden));
    // Row 0's name has no c, so its name stays as it was.
    QCOMPARE(Cell(w, 0, 1, QueueModel::VerdictRole).toInt(), static_cast<int>(RowVerdict::Unchanged));
    // A 300-character insertion makes every name too long.
    w.LabeledEdit6->setText(QString(300, u'x'));
    for (int r = 0; r < 4; ++r)
      QCOMPARE(Cell(w, r, 1, QueueModel::VerdictRole).toInt(), static_cast<int>(RowVerdict::Invalid));

    // The mark's text colour keeps its contrast on a light and on a dark palette.
    const QPalette before = QGuiApplication::palette();
    // Dark and light palettes change only the base and text colours.
    QPalette dark = before;
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
    QPalette light = before;
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    for (const QPalette& p : {light, dark}) {
      QGuiApplication::setPalette(p);
      for (int r : {0, 3}) {  // failing, warning
        const QColor c = Cell(w, r, 1, Qt::ForegroundRole).value<QColor>();
        // The mark's colour must reach 4.5 against the base colour on both palettes.
        QVERIFY2(ContrastRatio(c, p.color(QPalette::Base)) >= 4.5, qPrintable(c.name()));
      }
    }
    // Restored so later tests see the palette they started with.
    QGuiApplication::setPalette(before);
  }

  void undoRestoresTheLastRunAndItsRows() {
    TForm1& w = Window({"a1.txt", "a2.txt", "a3.txt", "x.txt"});
    // Undo stays disabled until a run is journaled.
    QVERIFY(!w.Button39->isEnabled());  // no run yet
    SelectRows(w.FileListBox1, {FileRow(w, "a1.txt"), FileRow(w, "a2.txt"), FileRow(w, "a3.txt")});
    w.Button2->click();
    w.LabeledEdit4->setText(QStringLiteral("a"));
    w.LabeledEdit5->setText(QStringLiteral("b"));
    w.Button15->click();
    QCOMPARE(Column(w, 0), (QStringList{"b1.txt", "b2.txt", "b3.txt"}));
    QVERIFY(w.Button39->isEnabled());
    const auto runs = ListRuns(DefaultJournalDirectory(), nullptr);
    QVERIFY(!runs.empty());
    // The newest run is listed first, with the rule it applied and the front end that ran it.
    QCOMPARE(QString::fromStdString(runs[0].rule), QStringLiteral("替换 \"a\" → \"b\""));
    QCOMPARE(runs[0].frontend, std::string("window"));
    // Another entry takes the place of one the run renamed: it stays.
    ::unlink((*dir_ / "b3.txt").c_str());
    dir_->WriteFile("b3.txt", "stranger");

    // A declined question leaves everything as it was, and undo stays available.
    dialogs_->answer = false;
    w.Button39->click();
    QCOMPARE(dialogs_->questions.size(), 1);
    // The question counts the three rows of the run.
    QVERIFY2(dialogs_->questions[0].contains(QStringLiteral(" 3 项")), qPrintable(dialogs_->questions[0]));
    QVERIFY(dir_->Exists("b1.txt"));
    QVERIFY(w.Button39->isEnabled());

    dialogs_->answer = true;
    w.Button39->click();
    QVERIFY(dir_->Exists("a1.txt") && dir_->Exists("a2.txt") && !dir_->Exists("b1.txt"));
    // The stranger's file is left in place, and its row fails with the reason as its tooltip.
    QCOMPARE(QString::fromStdString(dir_->ReadFile("b3.txt")), QStringLiteral("stranger"));
    // The queue rows take back their old names, except the one that could not be restored.
    QCOMPARE(Column(w, 0), (QStringList{"a1.txt", "a2.txt", "b3.txt"}));
    QCOMPARE(Column(w, 3), (QStringList{"成功", "成功", "失败"}));
    QCOMPARE(Cell(w, 2, 3, Qt::ToolTipRole).toString(), QStringLiteral("另一项现在占用此名"));
    QVERIFY(FileRow(w, "a1.txt") >= 0 && FileRow(w, "b1.txt") < 0);  // the browser shows it
    // One row is not back yet: the run stays undoable once its name is free.
    QVERIFY(w.Button39->isEnabled());
    QVERIFY(dialogs_->errors.isEmpty());
    QVERIFY(dialogs_->messages.isEmpty());
  }

  void historyUndoesAnEarlierRun() {
    TForm1& w = Window({"a1.txt", "a2.txt", "c.txt"});
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    // The journal goes into a new folder inside the test directory, so no run from other tests is
    // listed.
    qputenv("XDG_STATE_HOME", NativeData(*dir_ / ".history-state"));
    // The guard puts the variable back however the test ends, a failed check included.
    const auto restore = qScopeGuard([&] { qputenv("XDG_STATE_HOME", saved); });
    w.Button40->click();  // nothing journaled yet
    // With no journal yet there is nothing to choose, and one message says so.
    QCOMPARE(dialogs_->messages.size(), 1);
    SelectRows(w.FileListBox1, {FileRow(w, "a1.txt"), FileRow(w, "a2.txt")});
    w.Button2->click();
    w.LabeledEdit4->setText(QStringLiteral("a"));
    w.LabeledEdit5->setText(QStringLiteral("b"));
    w.Button15->click();  // a → b
    w.Button4->click();
    SelectRows(w.FileListBox1, {FileRow(w, "c.txt")});
    w.Button2->click();
    w.LabeledEdit4->setText(QStringLiteral("c"));
    w.LabeledEdit5->setText(QStringLiteral("d"));
    w.Button15->click();  // c → d, the newest run
    QVERIFY(dir_->Exists("b1.txt") && dir_->Exists("d.txt"));

    // The chooser picks the entry at index 1; runs are listed newest first, so that is the a → b
    // run.
    dialogs_->chooseOlder = true;
    w.Button40->click();
    QCOMPARE(dialogs_->listed.size(), std::size_t{2});
    QCOMPARE(RunResultText(dialogs_->listed[1]), QStringLiteral("完成"));
    // The older run is complete, and both of its rows can be undone.
    QCOMPARE(UndoableRows(dialogs_->listed[1]), std::size_t{2});
    QCOMPARE(dialogs_->questions.size(), 1);
    QVERIFY2(dialogs_->questions[0].contains(QStringLiteral(" 2 项")), qPrintable(dialogs_->questions[0]));
    QVERIFY(dir_->Exists("a1.txt") && dir_->Exists("a2.txt") && !dir_->Exists("b1.txt"));
    QVERIFY(dir_->Exists("d.txt"));   // the newest run stays
    QVERIFY(w.Button39->isEnabled());  // and can still be undone
    QVERIFY(FileRow(w, "a1.txt") >= 0);

    // Listed again, the older run shows as undone and offers nothing.
    w.Button40->click();
    QCOMPARE(RunResultText(dialogs_->listed[2]), QStringLiteral("已撤销"));
    QCOMPARE(UndoableRows(dialogs_->listed[2]), std::size_t{0});
    QVERIFY(dialogs_->errors.isEmpty());
  }

  void noRunWithoutAJournal() {
    TForm1& w = Window({"a1.txt", "state"});
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    // A regular file stands where the journal folder should be created.
    qputenv("XDG_STATE_HOME", NativeData(*dir_ / "state"));  // a file: no journal
    w.Button1->click();
    w.LabeledEdit4->setText(QStringLiteral("a"));
    w.LabeledEdit5->setText(QStringLiteral("b"));
    w.Button15->click();
    // The variable is put back before the checks, so a failing check does not leave it changed.
    qputenv("XDG_STATE_HOME", saved);
    // The run is refused before any rename, and one message says why.
    QVERIFY(dir_->Exists("a1.txt") && !dir_->Exists("b1.txt"));
    QCOMPARE(dialogs_->messages.size(), 1);
    QVERIFY(dialogs_->messages[0].startsWith(QStringLiteral("无法写入执行日志，未执行")));
    QVERIFY(!w.Button39->isEnabled());
  }

  void ctrlZUndoesButLeavesTextFieldsTheirOwnUndo() {
    TForm1& w = Window({"a1.txt"});
    // The window must be shown and active for the undo shortcut to reach its widgets.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.Button1->click();
    w.LabeledEdit4->setText(QStringLiteral("a"));
    w.LabeledEdit5->setText(QStringLiteral("b"));
    w.Button15->click();
    QVERIFY(dir_->Exists("b1.txt"));

    w.LabeledEdit5->edit()->setFocus();
    // In a text field the shortcut is the field's own undo; no run is undone and nothing is asked.
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Undo);
    QVERIFY(dir_->Exists("b1.txt"));
    QVERIFY(dialogs_->questions.isEmpty());

    w.ListView1->setFocus();
    QTest::keySequence(QApplication::focusWidget(), QKeySequence::Undo);
    // From the queue view the shortcut asks once and, with the default yes, puts a1.txt back.
    QCOMPARE(dialogs_->questions.size(), 1);
    QVERIFY(dir_->Exists("a1.txt"));
  }

  void executionGivesTheReasonOfEachFailure() {
    TForm1& w = Window({"a.doc", "a.txt", "b.txt", "b.x"});
    SelectRows(w.FileListBox1, {FileRow(w, "a.doc"), FileRow(w, "a.txt"), FileRow(w, "b.txt")});
    w.Button2->click();
    w.CheckBox19->setChecked(true);
    // a.doc becomes a.x first; a.txt then finds a.x taken, and b.txt finds the existing b.x.
    w.LabeledEdit5->setText(QStringLiteral("x"));
    w.Button15->click();
    QCOMPARE(Column(w, 3), (QStringList{"成功", "失败", "失败"}));
    const QString exists = QString::fromStdString(GbToUtf8Lossy(RenameReason(RenameStatus::TargetExists)));
    QVERIFY(!exists.isEmpty());
    for (int r : {1, 2}) {
      QCOMPARE(Cell(w, r, 3, Qt::ToolTipRole).toString(), exists);
      QCOMPARE(Cell(w, r, 3, Qt::AccessibleDescriptionRole).toString(), exists);
      // After execution the forecast icon is removed, since the outcome column now holds the
      // result.
      QVERIFY(Cell(w, r, 1, Qt::DecorationRole).isNull());  // the outcome replaces the forecast
    }
    QCOMPARE(Cell(w, 0, 3, Qt::ToolTipRole).toString(), QStringLiteral("成功"));
    // Success shows its text as a tooltip but has no accessibility description.
    QVERIFY(Cell(w, 0, 3, Qt::AccessibleDescriptionRole).toString().isEmpty());
  }

  void contentModeRewritesFilesAndStopsAtAnUnreadableOne() {
    TForm1& w = Window({}, {"sub"});
    dir_->WriteFile("1.txt", "a\nb");
    dir_->WriteFile("2.txt", "ab");
    w.RefreshBrowser();
    w.Button1->click();  // sub, 1.txt, 2.txt
    w.TabbedNotebook1->setCurrentIndex(1);
    w.RadioButton13->setChecked(true);
    // Pairs apply in order: a → b, then b → c. So "a\nb" becomes "b\nb", then "c\nc", and "ab"
    // becomes "bb", then "cc".
    w.oldStrings().Append({"a", "b"});
    w.newStrings().Append({"b", "c"});
    w.Button30->click();
    QCOMPARE(QString::fromStdString(dir_->ReadFile("1.txt")), QStringLiteral("c\nc"));
    QCOMPARE(QString::fromStdString(dir_->ReadFile("2.txt")), QStringLiteral("cc"));
    QCOMPARE(w.Status(), QStringLiteral("全部完成！"));
    // Content mode writes no outcome into the rename column, and the directory row is passed over.
    QCOMPARE(Column(w, 3), QStringList(3, QString()));

    QVERIFY(::unlink((*dir_ / "1.txt").c_str()) == 0);
    w.SetStatus(QString());
    // With 1.txt gone, the run reports one error that names it and does not report completion.
    w.Button30->click();
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY(dialogs_->errors.last().contains(QStringLiteral("1.txt")));
    QVERIFY(w.Status() != QStringLiteral("全部完成！"));
  }

  void movesKeepRowsTogetherAndOnlyTheQueueWritesStatus() {
    TForm1& w = Window({"A", "B", "C", "D", "E", "F"});
    w.Button1->click();
    SelectRows(w.ListView1, {1, 3});
    w.Button8->click();
    // Bottom keeps the moved rows in their order: B and C end up last.
    QCOMPARE(Column(w, 0), (QStringList{"A", "D", "E", "F", "B", "C"}));
    QCOMPARE(w.Status(), QStringLiteral("文件移底完毕！"));
    SelectRows(w.ListView1, {0});
    w.SetStatus(QStringLiteral("x"));
    // The first row cannot go up, so nothing moves and the status stays.
    w.Button6->click();  // the first row cannot go up: no status
    QCOMPARE(w.Status(), QStringLiteral("x"));
    w.Button7->click();
    QCOMPARE(Column(w, 0), (QStringList{"D", "A", "E", "F", "B", "C"}));
    QCOMPARE(w.Status(), QStringLiteral("文件下移完毕！"));
    // The selection follows the moved row, so a second click moves it again.
    w.Button7->click();  // the same row moves on
    QCOMPARE(Column(w, 0), (QStringList{"D", "E", "A", "F", "B", "C"}));

    w.oldStrings().Append({"1", "2", "3"});
    SelectRows(w.ListView2, {2});
    // The selected old-list row goes to the top.
    w.Button34->click();
    QCOMPARE(w.oldStrings().rows(), (std::vector<Bytes>{"3", "1", "2"}));
    // Moving in a string list writes no status; the queue's last status remains.
    QCOMPARE(w.Status(), QStringLiteral("文件下移完毕！"));
  }

  void exportsAndImportsThroughTheDialogs() {
    TForm1& w = Window({"a.txt"});
    // A fixed clock makes any time-dependent output repeatable.
    w.SetClock([] {
      std::tm t{};
      t.tm_year = 124; t.tm_mon = 2; t.tm_mday = 3; t.tm_hour = 9; t.tm_min = 5; t.tm_sec = 7;
      return t;
    });
    w.Button9->click();
    QCOMPARE(dialogs_->messages.last(), QStringLiteral("文件列表没有内容,不能导出文件!"));
    w.Button1->click();
    dialogs_->saveAnswer.reset();  // cancelled
    // A cancelled save still writes the status.
    w.Button9->click();
    QCOMPARE(w.Status(), QStringLiteral("文件导出完毕！"));
    dialogs_->saveAnswer = ShownNative(*dir_ / "list.txt");
    w.Button9->click();
    // .txt is appended even to a name that already ends in it. Each line is the padded name, the
    // directory and CRLF.
    QCOMPARE(QString::fromStdString(dir_->ReadFile("list.txt.txt")),
             QStringLiteral("a.txt            ") + QString::fromStdString(dir_->path()) + "\r\n");
    // A save over an existing file asks first, and a no keeps the file.
    dialogs_->answer = false;  // the file exists now: keep it
    dir_->WriteFile("list.txt.txt", "keep");
    w.Button9->click();
    QCOMPARE(QString::fromStdString(dir_->ReadFile("list.txt.txt")), QStringLiteral("keep"));

    w.Button23->click();
    QCOMPARE(dialogs_->messages.last(), QStringLiteral("原串列表没有内容,不能导出文件!"));
    // The third entry is GB bytes, so the round trip below covers an empty row and non-ASCII text.
    w.oldStrings().Append({"x", "", *Utf8ToGb("中")});
    dialogs_->saveAnswer = ShownNative(*dir_ / "old");
    w.SetStatus(QStringLiteral("s"));
    w.Button23->click();
    // Exporting a string list leaves the status alone.
    QCOMPARE(w.Status(), QStringLiteral("s"));
    dialogs_->openAnswer = ShownNative(*dir_ / "old.txt");
    // Importing the exported file into the new list gives the same rows back.
    w.Button25->click();
    QCOMPARE(w.newStrings().rows(), w.oldStrings().rows());

    dialogs_->openAnswer = ShownNative(*dir_ / "missing.txt");
    // Importing a file that does not exist raises one error box.
    w.Button22->click();
    QCOMPARE(dialogs_->errors.size(), 1);

    // A file that cannot be written: the error box, and the queue export
    // leaves its processing text.
    dialogs_->saveAnswer = ShownNative(*dir_ / "no-such-dir/list");
    w.Button9->click();
    QCOMPARE(dialogs_->errors.size(), 2);
    // The failed queue export leaves its in-progress text in the status line.
    QCOMPARE(w.Status(), QStringLiteral("正在处理中..."));
    QCOMPARE(w.oldStrings().rowCount(), 3);

    w.Button4->click();
    w.TabbedNotebook1->setCurrentIndex(1);
    w.RadioButton13->setChecked(true);
    dialogs_->openAnswer.reset();
    // With an empty queue, the import asks for files to be queued first, even though the file
    // dialog was cancelled.
    w.Button22->click();
    QCOMPARE(dialogs_->messages.last(), QStringLiteral("请将文件添加至文件列表"));
  }

  void contentPageEnabling() {
    TForm1& w = Window({});
    // Before any click everything is enabled.
    QVERIFY(w.Memo3->isEnabled() && w.CheckBox10->isEnabled());
    w.CheckBox15->setChecked(true);
    // Ticking CheckBox15 also ticks the RadioButton14 mode and disables the five controls listed
    // below.
    QVERIFY(w.RadioButton14->isChecked());
    for (QWidget* x : std::initializer_list<QWidget*>{w.CheckBox13, w.SpinEdit10, w.CheckBox14,
                                                      w.SpinEdit11, w.CheckBox16})
      QVERIFY(!x->isEnabled());
    w.CheckBox15->setChecked(false);
    for (QWidget* x : std::initializer_list<QWidget*>{w.CheckBox13, w.SpinEdit10, w.CheckBox14,
                                                      w.SpinEdit11, w.CheckBox16, w.CheckBox15})
      QVERIFY(x->isEnabled());

    w.CheckBox13->setChecked(true);
    // CheckBox13 disables both CheckBox15 and CheckBox16.
    QVERIFY(!w.CheckBox15->isEnabled() && !w.CheckBox16->isEnabled());
    w.CheckBox13->setChecked(false);

    // Blank lines ticked under 删除, then 插入, then 删除: case 6, then 5.
    w.CheckBox16->setChecked(true);
    w.RadioButton15->setChecked(true);
    QVERIFY(w.Memo3->isEnabled());
    QVERIFY(!w.CheckBox16->isEnabled() && !w.CheckBox15->isEnabled());
    QVERIFY(!w.CheckBox13->isEnabled());  // kept from the trimming state
    w.RadioButton14->setChecked(true);
    // Back on RadioButton14, CheckBox16 keeps its tick and both boxes are enabled again.
    QVERIFY(w.CheckBox15->isEnabled() && w.CheckBox16->isEnabled());
    QVERIFY(w.CheckBox16->isChecked());
    w.CheckBox9->setChecked(true);
    // CheckBox9 disables CheckBox15 again.
    QVERIFY(!w.CheckBox15->isEnabled());
    for (QWidget* x : std::initializer_list<QWidget*>{w.CheckBox9, w.SpinEdit6, w.CheckBox17,
                                                      w.CheckBox18})
      QVERIFY(x->isEnabled());

    // 提取改名 enables only the end character; the start character keeps
    // the state the trimming case gave it.
    w.RadioButton16->setChecked(true);
    QVERIFY(w.CheckBox14->isEnabled() && w.SpinEdit11->isEnabled());
    QVERIFY(!w.CheckBox13->isEnabled() && !w.SpinEdit10->isEnabled());
    for (QWidget* x : std::initializer_list<QWidget*>{w.Memo3, w.CheckBox10, w.SpinEdit7,
                                                      w.CheckBox15, w.CheckBox16})
      QVERIFY(!x->isEnabled());
    QVERIFY(w.CheckBox9->isEnabled() && w.CheckBox17->isEnabled());
    w.RadioButton15->setChecked(true);
    QVERIFY(w.Memo3->isEnabled() && !w.CheckBox14->isEnabled());
    w.RadioButton14->setChecked(true);  // back to 删除 with 删除全部空行 ticked and disabled
    // RadioButton14 disables Memo3 again.
    QVERIFY(w.CheckBox15->isEnabled() && w.CheckBox16->isEnabled() && !w.Memo3->isEnabled());

    const QString status = w.Status();
    // With an empty queue, content execution changes no status.
    w.Button31->click();
    QCOMPARE(w.Status(), status);
    QCOMPARE(w.queue().rowCount(), 0);
  }

  void contentPageOptionsDrivePreviewAndExecutionOfNamesFromContent() {
    TForm1& w = Window({}, {"sub"});
    dir_->WriteFile("a.txt", "\n  第一章 开始 \nsecond\n");
    dir_->WriteFile("b.txt", "one\ntwo\n");
    dir_->WriteFile("z.bin", std::string("x\0y", 3));
    w.RefreshBrowser();
    w.Button1->click();  // a.txt, b.txt, sub, z.bin
    QCOMPARE(Column(w, 0), (QStringList{"sub", "a.txt", "b.txt", "z.bin"}));
    w.RadioButton16->setChecked(true);
    // The first line that is not blank, with its spaces trimmed, names each text file. The
    // directory keeps its name, and so does the binary file, which the status tooltip names.
    QCOMPARE(Column(w, 1), (QStringList{"sub", "第一章 开始.txt", "one.txt", "z.bin"}));
    QVERIFY(w.StatusText->toolTip().contains(QStringLiteral("z.bin")));
    w.SpinEdit6->setValue(2);
    w.CheckBox9->setChecked(true);
    QCOMPARE(Column(w, 1), (QStringList{"sub", "第一章 开始.txt", "two.txt", "z.bin"}));
    w.CheckBox18->setChecked(true);  // line 2 from the end
    QCOMPARE(Column(w, 1), (QStringList{"sub", "第一章 开始.txt", "one.txt", "z.bin"}));
    w.CheckBox14->setChecked(true);  // characters 1..4 of the line as it stands
    w.SpinEdit11->setValue(4);
    QCOMPARE(Column(w, 1), (QStringList{"sub", "第一.txt", "one.txt", "z.bin"}));

    w.CheckBox1->setChecked(true);
    w.Button31->click();
    QCOMPARE(Column(w, 3), (QStringList{"成功", "成功", "成功", "成功"}));
    // b.txt is now one.txt, with its content untouched, and the backup keeps the old name with
    // ~bak.
    QCOMPARE(QString::fromStdString(dir_->ReadFile("one.txt")), QStringLiteral("one\ntwo\n"));
    QCOMPARE(QString::fromStdString(dir_->ReadFile("b~bak.txt")), QStringLiteral("one\ntwo\n"));

    // Lines counted from both ends at once are refused with that option error's text.
    w.CheckBox17->setChecked(true);  // both ends: refused with the message, nothing runs
    w.Button31->click();
    QCOMPARE(dialogs_->messages.last(),
             QString::fromStdString(GbToUtf8Lossy(ContentOptionsErrorText(ContentOptionsError::BothEnds))));
  }

  void contentPageExecutionEditsFilesAndReportsTheOnesItCannot() {
    TForm1& w = Window({}, {"sub"});
    dir_->WriteFile("a.txt", "  x  \r\n\r\n y\r\n");
    dir_->WriteFile("b.docx", std::string("PK\3\4 text"));
    dir_->WriteFile("c.txt", "c\n");
    w.RefreshBrowser();
    w.Button1->click();
    w.CheckBox15->setChecked(true);  // 删除行首末空格, which ticks 删除
    w.CheckBox1->setChecked(true);
    // A declined confirmation leaves every file as it was.
    dialogs_->answer = false;
    w.Button31->click();
    QCOMPARE(QString::fromStdString(dir_->ReadFile("a.txt")), QStringLiteral("  x  \r\n\r\n y\r\n"));
    dialogs_->answer = true;
    w.Button31->click();
    // Spaces at both ends of each line are trimmed, while CRLF endings and the blank line stay.
    QCOMPARE(QString::fromStdString(dir_->ReadFile("a.txt")), QStringLiteral("x\r\n\r\ny\r\n"));
    QCOMPARE(QString::fromStdString(dir_->ReadFile("a~bak.txt")), QStringLiteral("  x  \r\n\r\n y\r\n"));
    QCOMPARE(QString::fromStdString(dir_->ReadFile("b.docx")), QStringLiteral("PK\3\4 text"));
    QCOMPARE(w.Status(), QStringLiteral("全部完成！"));
    // The unreadable document gets one error. The directory gets none, and the status still reads
    // complete.
    QCOMPARE(dialogs_->errors.size(), 1);
    QVERIFY(dialogs_->errors.last().contains(QStringLiteral("b.docx")));
    QVERIFY(!dialogs_->errors.last().contains(QStringLiteral("sub")));
    // The rewrite is journaled with its backup: 撤销 puts the content back.
    const auto runs = ListRuns(DefaultJournalDirectory(), nullptr);
    QVERIFY(!runs.empty());
    // The content rewrite is journaled under its own rule text.
    QCOMPARE(QString::fromStdString(runs[0].rule), QStringLiteral("内容操作：删除"));
    QVERIFY(w.Button39->isEnabled());
    dialogs_->answer = true;
    w.Button39->click();
    QCOMPARE(QString::fromStdString(dir_->ReadFile("a.txt")), QStringLiteral("  x  \r\n\r\n y\r\n"));

    // 插入 with its text before line 2.
    w.CheckBox15->setChecked(false);
    w.RadioButton15->setChecked(true);
    w.Memo3->setPlainText(QStringLiteral("新"));
    w.CheckBox9->setChecked(true);
    w.SpinEdit6->setValue(2);
    w.Button31->click();
    QCOMPARE(QString::fromStdString(dir_->ReadFile("c.txt")), QStringLiteral("c\n新\n"));
  }

  void templatePageNamesFromWhatFilesHoldOnceRead() {
    TForm1& w = Window({"a.txt"});
    // A photo whose metadata holds a capture time, next to a text file without one.
    WritePhoto(dir_->path() + "/p.jpg", {{"Exif.Photo.DateTimeOriginal", "2023:04:05 10:11:12"}});
    w.RefreshBrowser();
    w.Button1->click();
    QCOMPARE(Column(w, 0), (QStringList{"a.txt", "p.jpg"}));
    QCOMPARE(w.TabbedNotebook1->tabText(4), QStringLiteral("信息改名"));
    TemplatePage& page = *w.TemplatePage1;
    w.TabbedNotebook1->setCurrentIndex(4);

    QTest::keyClicks(page.PatternEdit, QStringLiteral("{name}_x"));
    // Typing the pattern previews at once; {name} takes the name without its extension.
    QCOMPARE(Column(w, 1), (QStringList{"a_x.txt", "p_x.jpg"}));

    // A field chosen from the list goes in at the cursor, with its format.
    page.PatternEdit->clear();
    page.FieldList->setCurrentRow(6);
    page.InsertButton->click();
    QCOMPARE(page.PatternEdit->text(), QStringLiteral("{拍摄时间:YYYYMMDD_hhmmss}"));
    // Until the photo is read its row shows that, never a name.
    QCOMPARE(Cell(w, 1, 1, Qt::DisplayRole).toString(), QStringLiteral("正在读取…"));
    // QTRY polls until the read in the background ends.
    QTRY_COMPARE(Cell(w, 1, 1, Qt::DisplayRole).toString(), QStringLiteral("20230405_101112.jpg"));
    QCOMPARE(Cell(w, 0, 1, Qt::DisplayRole).toString(), QStringLiteral("a.txt"));
    // The text file lacks the field, so it keeps its name, and the accessibility text says which
    // field is missing.
    QCOMPARE(Cell(w, 0, 1, Qt::AccessibleDescriptionRole).toString(), QStringLiteral("缺少信息：拍摄时间"));
    page.FallbackCheck->setChecked(true);
    // With the fallback ticked, the missing field is taken from the modification time.
    QCOMPARE(Cell(w, 0, 1, QueueModel::VerdictRole).toInt(), static_cast<int>(RowVerdict::TakenFromMtime));

    // 执行 at once: the fields not read yet are waited for, then all runs.
    page.FallbackCheck->setChecked(false);
    page.PatternEdit->setText(QStringLiteral("{宽度}x{高度}_{拍摄时间:YYYY}"));
    QCOMPARE(Cell(w, 1, 1, Qt::DisplayRole).toString(), QStringLiteral("正在读取…"));
    page.RunButton->click();
    // The run waits for the fields still being read. The size comes from the photo the fixture
    // wrote.
    QVERIFY(dir_->Exists("64x48_2023.jpg"));
    QVERIFY(!dir_->Exists("p.jpg"));
    QVERIFY(dir_->Exists("a.txt"));  // it lacks the fields: never renamed
    QCOMPARE(Column(w, 0), (QStringList{"a.txt", "64x48_2023.jpg"}));
    QCOMPARE(w.Status(), QStringLiteral("全部完成！"));
    // No reads are still pending once the run is done.
    QCOMPARE(page.Waiting(), std::size_t{0});
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
