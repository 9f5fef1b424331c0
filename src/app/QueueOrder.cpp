// The order of the queue and what fills it: sorting by a key, adding
// folders with the files below them, and the presets (方案) of the pages'
// settings, with the settings last used kept across sessions.

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <algorithm>
#include <string_view>

#include "app/FileBrowser.h"
#include "app/NativeText.h"
#include "app/Unit1.h"
#include "pages/TakenOrder.h"
#include "app/Widgets.h"
#include "platform/PrivateConfig.h"
#include "queue/Browser.h"
#include "queue/FilesBelow.h"
#include "text/Texts.h"

using namespace ulmaro;

// ---- Sorting ----

void TForm1::BuildSortMenu() {
  // Each key action stores its key as an int in its data and sorts through Guard. The reverse
  // action is only a checkable option, read when a key is chosen.
  SortMenu = new QMenu(SortButton);
  SortMenu->setObjectName(QStringLiteral("SortMenu"));
  SortMenu->setToolTipsVisible(true);
  const std::pair<const char*, SortKey> keys[] = {
      {"自然顺序（名称）", SortKey::Natural}, {"按字节顺序", SortKey::Name},
      {"扩展名", SortKey::Ext},             {"修改时间", SortKey::MTime},
      {"创建时间", SortKey::BTime},         {"大小", SortKey::Size},
      {"拍摄时间", SortKey::Taken}};
  for (const auto& [caption, key] : keys) {
    QAction* a = SortMenu->addAction(QString::fromUtf8(caption));
    a->setData(static_cast<int>(key));
    // The init-capture copies the structured binding into the lambda.
    connect(a, &QAction::triggered, this, [this, key = key] { Guard([this, key] { SortQueueBy(key); }); });
  }
  SortMenu->addSeparator();
  // Ticking it does not sort; it takes effect at the next key chosen.
  SortReverseAction = SortMenu->addAction(QStringLiteral("倒序"));
  SortReverseAction->setCheckable(true);
  SortButton->setMenu(SortMenu);
  SortButton->setToolTip(QStringLiteral("按所选方式排列文件列表"));
}

void TForm1::SortQueueBy(SortKey key) {
  // An empty queue is left alone, with no status message.
  if (queueModel_->rowCount() == 0) return;
  const bool reverse = SortReverseAction->isChecked();
  // Reorder first judges any waiting rows, then moves selections and the current row with their
  // rows.
  queueModel_->Reorder([&](RenameQueue& rows) {
    // The dates taken come from each file's information, read here once.
    const auto taken = key == SortKey::Taken ? TakenKeys(rows) : std::vector<std::optional<std::int64_t>>();
    return SortQueue(rows, key, reverse, fs_, taken);
  });
  // Names that depend on a row's place, as numbering does, are written again for the new order.
  PreviewAgain();
  SetStatus(QStringLiteral("文件排序完毕！"));
}

void TForm1::PreviewAgain() {
  // rows() judges every waiting row before the scan.
  const RenameQueue& rows = queueModel_->rows();
  const bool previewed = std::any_of(rows.begin(), rows.end(), [](const QueueItem& r) {
    return r.Verdict != RowVerdict::NotPreviewed;
  });
  // If every row is still NotPreviewed there is nothing to redo.
  if (!previewed) return;
  // A name may hang on the row's place (numbering); the rule writes them anew.
  if (lastPreview_) {
    (this->*lastPreview_)();
    return;
  }
  // With no rule remembered, only the verdicts are worked out again for the new order.
  Rejudge();
  queueModel_->RowsChanged();
}

bool TForm1::ReorderEnabled() const { return ReorderCheck->isChecked(); }

// ---- Folders with everything below them ----

std::vector<QueueItem> TForm1::RowsBelow(const std::vector<NativePath>& folders) {
  // The mask is passed as UTF-8 bytes; the view points into `mask`, which lives until the listing
  // returns.
  const QByteArray mask = FileMask().toUtf8();
  const FilesBelow found =
      ListFilesBelow(fs_, folders, std::string_view(mask.constData(), static_cast<std::size_t>(mask.size())));
  RenameQueue rows;
  AppendRows(found, rows);
  // Rows found are returned even when folders were skipped. Unreadable and too-deep folders are
  // listed in one message, with a blank line between the two sections.
  if (!found.skipped.empty()) {
    QStringList unreadable, deep;
    for (const FilesBelow::Skipped& s : found.skipped)
      (s.reason == FilesBelow::Skipped::Unreadable ? unreadable : deep) << ShownNative(s.folder);
    QString text;
    if (!unreadable.isEmpty())
      text += QStringLiteral("以下目录无法读取，未添加其中的文件：\n") + unreadable.join(QLatin1Char('\n'));
    if (!deep.isEmpty()) {
      if (!text.isEmpty()) text += QStringLiteral("\n\n");
      text += QStringLiteral("以下目录层次过深，未添加其中的文件：\n") + deep.join(QLatin1Char('\n'));
    }
    dialogs_.Message(this, text);
  }
  return rows;
}

void TForm1::AddEntriesBelow(bool selectedOnly) {
  if (!selectedOnly) {
    // 全选: the folder shown, with everything below it that the mask takes
    // (its folders may be hidden from the list by the mask).
    SetStatus(Shown(texts::Processing()));
    // Rows are appended to the queue, never replacing it.
    queueModel_->Append(RowsBelow({CurrentDirectoryNative()}));
    SetStatus(QStringLiteral("文件添加完毕！"));
    UpdateCount();
    return;
  }
  const FileListModel& list = *fileListModel_;
  // Indexed by row. The selection may report a row once per column; setting its flag again does
  // nothing.
  std::vector<bool> chosen(list.size(), false);
  for (const QModelIndex& i : FileListBox1->selectionModel()->selectedIndexes())
    chosen[static_cast<std::size_t>(i.row())] = true;
  const NativePath& here = CurrentDirectoryNative();
  const QueueDirectory dir = QueueDirectoryOf(here);
  std::vector<QueueItem> files;
  std::vector<NativePath> folders;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (!chosen[i]) continue;
    const std::string_view name = list.NameAt(i);
    // The entries for this folder and its parent are never added, even when selected.
    if (name == "." || name == "..") continue;
    if (list.IsDirectory(i))
      folders.push_back(JoinPath(here, NativeView(name)));
    else
      files.push_back(MakeQueueItem(fs_, list.entry(i), dir));
  }
  if (!files.empty() || !folders.empty()) SetStatus(Shown(texts::Processing()));
  // The list shows its folders first: their files come first too.
  std::vector<QueueItem> rows = folders.empty() ? std::vector<QueueItem>() : RowsBelow(folders);
  // Without folder rows, the file rows are moved in whole; otherwise they follow the folders'
  // rows.
  if (rows.empty()) rows = std::move(files);
  else rows.insert(rows.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
  queueModel_->Append(std::move(rows));
  SetStatus(QStringLiteral("文件添加完毕！"));
  UpdateCount();
}

// ---- Presets ----

namespace {

// The controls a preset keeps, page by page, by their object names.
struct PresetPageControls {
  // The page's key in the settings; each control's value is stored under its object name on that
  // page.
  const char* page;
  std::vector<QWidget*> controls;
};

// The rule handlers a preset may name as the one in use.
struct RuleName {
  const char* name;
  // Compared with `lastPreview_` when saving, and called when loading to preview that rule again.
  void (TForm1::*handler)();
};
const RuleName kRules[] = {
    {"replace", &TForm1::LabeledEdit4Change}, {"insert", &TForm1::LabeledEdit6Change},
    {"delete", &TForm1::SpinEdit4Change},     {"numbering", &TForm1::LabeledEdit1Change},
    {"conversion", &TForm1::RadioButton3Click}, {"extract", &TForm1::ContentPageChange}};

// The page for window-wide values that no page's controls hold: the rule in use and the subfolders
// setting.
constexpr std::string_view kWindowPage = "window";

std::string Utf8(const QString& s) { return s.toStdString(); }
QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string ValueOf(const QWidget* w) {
  // Values are strings: buttons give "1" or "0", spin boxes their value and combo boxes their
  // index in decimal, text fields their text as UTF-8. Any other widget gives an empty string.
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->isChecked() ? "1" : "0";
  if (const auto* s = qobject_cast<const SpinEdit*>(w)) return std::to_string(s->value());
  if (const auto* e = qobject_cast<const LabeledEdit*>(w)) return Utf8(e->text());
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) return Utf8(e->text());
  if (const auto* c = qobject_cast<const QComboBox*>(w)) return std::to_string(c->currentIndex());
  if (const auto* t = qobject_cast<const QPlainTextEdit*>(w)) return Utf8(t->toPlainText());
  return {};
}

// Check boxes and radio buttons first: their handlers reset texts (the start
// text of the numbering) that the preset then sets.
int ApplyRank(const QWidget* w) {
  // Order of application: radio buttons 0, other buttons 1, combo boxes 2, spin boxes 3, texts 4.
  if (qobject_cast<const QRadioButton*>(w)) return 0;
  if (qobject_cast<const QAbstractButton*>(w)) return 1;
  if (qobject_cast<const QComboBox*>(w)) return 2;
  if (qobject_cast<const SpinEdit*>(w)) return 3;
  return 4;
}

std::vector<PresetPageControls> PresetControls(const TForm1& w) {
  // A saved value is found again only under the same page key and object name, so renaming a
  // listed widget or page leaves older presets' values unused.
  return {
      {"replace",
       {w.LabeledEdit4, w.LabeledEdit5, w.CheckBox5, w.CheckBox19, w.CheckBox6, w.RegexCheck,
        w.LabeledEdit6, w.SpinEdit3, w.CheckBox7, w.SpinEdit4, w.SpinEdit5, w.CheckBox8}},
      {"list", {w.RadioButton12, w.RadioButton13}},
      {"numbering",
       {w.LabeledEdit1, w.LabeledEdit2, w.CheckBox2, w.RadioButton1, w.RadioButton2, w.SpinEdit1,
        w.SpinEdit2, w.CheckBox3, w.PerDirectoryCheck, w.LabeledEdit3}},
      {"conversion",
       {w.RadioButton3, w.RadioButton4, w.RadioButton5, w.RadioButton6, w.RadioButton7, w.RadioButton8,
        w.RadioButton9, w.RadioButton10, w.RadioButton11, w.MoreConversionsRadio, w.MoreConversionsCombo,
        w.PinyinWordsCheck, w.PinyinInitialsCheck, w.CheckBox4, w.Edit1}},
      {"content",
       {w.RadioButton14, w.RadioButton15, w.RadioButton16, w.CheckBox9, w.SpinEdit6, w.CheckBox10,
        w.SpinEdit7, w.CheckBox13, w.SpinEdit10, w.CheckBox14, w.SpinEdit11, w.CheckBox15, w.CheckBox16,
        w.CheckBox17, w.CheckBox18, w.Memo3}},
  };
}

}  // namespace

PresetSettings TForm1::SettingsFromControls() const {
  PresetSettings settings;
  for (const PresetPageControls& page : PresetControls(*this)) {
    PresetPage& values = settings[page.page];
    // Every listed control is written, including disabled ones and those whose value is empty.
    for (const QWidget* c : page.controls) values[Utf8(c->objectName())] = ValueOf(c);
  }
  for (const RuleName& r : kRules)
    if (lastPreview_ == r.handler) settings[std::string(kWindowPage)]["rule"] = r.name;
  return settings;
}

void TForm1::ApplySettings(const PresetSettings& settings) {
  // Each control is set as the user would set it, so its handlers keep the
  // others enabled as they belong and the previews follow.
  struct Setting {
    QWidget* control;
    const std::string* value;
  };
  std::vector<Setting> wanted;
  for (const PresetPageControls& page : PresetControls(*this)) {
    const auto values = settings.find(std::string_view(page.page));
    if (values == settings.end()) continue;
    for (QWidget* c : page.controls) {
      const auto v = values->second.find(Utf8(c->objectName()));
      // Controls with no stored value, and pages missing from the settings, keep what they show.
      if (v != values->second.end()) wanted.push_back({c, &v->second});
    }
  }
  // Ticked radio buttons after unticked ones: unticking must not undo a
  // choice the preset makes in the same group.
  const auto rank = [](const Setting& s) {
    // Ranks: unticked radio 0, ticked radio 1, check box 2, combo 4, spin 6, text 8. The stable
    // sort keeps the page order within a rank.
    return ApplyRank(s.control) * 2 + (qobject_cast<QRadioButton*>(s.control) && *s.value == "1");
  };
  std::stable_sort(wanted.begin(), wanted.end(), [&](const Setting& a, const Setting& b) { return rank(a) < rank(b); });
  bool ok = false;
  for (const Setting& s : wanted) {
    const std::string& v = *s.value;
    if (auto* r = qobject_cast<QRadioButton*>(s.control)) {
      // An unticked radio goes through Untick, since setChecked(false) on an auto-exclusive radio
      // button in a group does nothing.
      if (v == "1") r->setChecked(true);
      else Untick(r);
    } else if (auto* b = qobject_cast<QAbstractButton*>(s.control)) {
      b->setChecked(v == "1");
    } else if (auto* spin = qobject_cast<SpinEdit*>(s.control)) {
      // A value that is not a number leaves the spin box as it is.
      const int n = FromUtf8(v).toInt(&ok);
      if (ok) spin->setValue(n);
    } else if (auto* combo = qobject_cast<QComboBox*>(s.control)) {
      const int n = FromUtf8(v).toInt(&ok);
      // An index outside the combo's items is ignored.
      if (ok && n >= 0 && n < combo->count()) combo->setCurrentIndex(n);
    } else if (auto* e = qobject_cast<LabeledEdit*>(s.control)) {
      e->setText(FromUtf8(v));
    } else if (auto* line = qobject_cast<QLineEdit*>(s.control)) {
      line->setText(FromUtf8(v));
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(s.control)) {
      // The text is set only when it differs, so an equal text fires no change handler.
      if (text->toPlainText() != FromUtf8(v)) text->setPlainText(FromUtf8(v));
    }
  }
  // The rule in use when the preset was saved previews last.
  if (const auto window = settings.find(kWindowPage); window != settings.end())
    if (const auto rule = window->second.find("rule"); rule != window->second.end())
      for (const RuleName& r : kRules)
        if (rule->second == r.name) (this->*r.handler)();
}

QWidget* TForm1::BuildPresetButton(QWidget* parent) {
  PresetButton = new QPushButton(QStringLiteral("方案"), parent);
  PresetButton->setObjectName(QStringLiteral("PresetButton"));
  PresetButton->setAccessibleName(QStringLiteral("方案"));
  PresetButton->setToolTip(QStringLiteral("保存、载入或删除各页的设置"));
  PresetButton->setAutoDefault(false);
  PresetButton->setFlat(true);
  PresetMenu = new QMenu(PresetButton);
  PresetMenu->setObjectName(QStringLiteral("PresetMenu"));
  QAction* save = PresetMenu->addAction(QStringLiteral("保存方案…"));
  save->setObjectName(QStringLiteral("SavePresetAction"));
  // The store is reloaded each time the menu opens, so the lists show the file as it is then.
  connect(save, &QAction::triggered, this, [this] { Guard([this] { SavePresetClick(); }); });
  LoadPresetMenu = PresetMenu->addMenu(QStringLiteral("载入方案"));
  LoadPresetMenu->setObjectName(QStringLiteral("LoadPresetMenu"));
  RemovePresetMenu = PresetMenu->addMenu(QStringLiteral("删除方案"));
  RemovePresetMenu->setObjectName(QStringLiteral("RemovePresetMenu"));
  connect(PresetMenu, &QMenu::aboutToShow, this, [this] { Guard([this] { FillPresetMenus(); }); });
  PresetButton->setMenu(PresetMenu);
  return PresetButton;
}

void TForm1::FillPresetMenus() {
  presets_->Reload();
  LoadPresetMenu->clear();
  RemovePresetMenu->clear();
  const std::vector<std::string> names = presets_->Names();
  for (const std::string& name : names) {
    connect(LoadPresetMenu->addAction(FromUtf8(name)), &QAction::triggered, this,
            [this, name] { Guard([this, &name] { LoadPreset(name); }); });
    connect(RemovePresetMenu->addAction(FromUtf8(name)), &QAction::triggered, this,
            [this, name] { Guard([this, &name] { RemovePreset(name); }); });
  }
  // With no presets, both submenus are disabled.
  LoadPresetMenu->menuAction()->setEnabled(!names.empty());
  RemovePresetMenu->menuAction()->setEnabled(!names.empty());
  ShowPresetProblem();
}

void TForm1::ShowPresetProblem() {
  const std::string& problem = presets_->Problem();
  // Each distinct problem is reported once; the same text again stays quiet, and an empty text
  // means none.
  if (problem.empty() || problem == presetProblemShown_) return;
  presetProblemShown_ = problem;
  SetStatus(QStringLiteral("方案文件有误，已忽略：") + FromUtf8(problem));
}

void TForm1::SavePresetClick() {
  const auto typed = dialogs_.AskText(this, QStringLiteral("方案名称："), QString());
  if (!typed) return;
  // Surrounding spaces are dropped, and a name that is only spaces counts as empty.
  const QString name = typed->trimmed();
  if (name.isEmpty()) {
    dialogs_.Message(this, QStringLiteral("方案名称不能为空。"));
    return;
  }
  // Reloads first, so the check for an existing name sees the file as it is now.
  presets_->Reload();
  if (presets_->Find(Utf8(name)) &&
      !dialogs_.Ask(this, QStringLiteral("方案“%1”已存在，要替换它吗？").arg(name)))
    return;
  std::string error;
  // The values come from the controls at the moment of saving.
  if (!presets_->Save(Utf8(name), SettingsFromControls(), &error)) {
    dialogs_.Message(this, QStringLiteral("方案未能保存：") + FromUtf8(error));
    return;
  }
  SetStatus(QStringLiteral("方案“%1”已保存。").arg(name));
}

void TForm1::LoadPreset(const std::string& name) {
  presets_->Reload();
  const PresetSettings* settings = presets_->Find(name);
  // The preset may have been removed since the menu was filled.
  if (!settings) {
    dialogs_.Message(this, QStringLiteral("方案“%1”已不存在。").arg(FromUtf8(name)));
    return;
  }
  const PresetSettings copy = *settings;  // applying may read the store again
  ApplySettings(copy);
  SetStatus(QStringLiteral("方案“%1”已载入。").arg(FromUtf8(name)));
}

void TForm1::RemovePreset(const std::string& name) {
  // Nothing changes unless the removal is confirmed.
  if (!dialogs_.Ask(this, QStringLiteral("删除方案“%1”吗？").arg(FromUtf8(name)))) return;
  std::string error;
  if (!presets_->Remove(name, &error)) {
    dialogs_.Message(this, QStringLiteral("方案未能删除：") + FromUtf8(error));
    return;
  }
  SetStatus(QStringLiteral("方案“%1”已删除。").arg(FromUtf8(name)));
}

void TForm1::RestoreLastUsed() {
  // The store is created here, so this runs before the preset menu or SaveLastUsed is used.
  presets_ = std::make_unique<PresetStore>(DefaultConfigDirectory());
  presets_->Reload();
  // When the file has a problem, it is reported and no settings are applied.
  if (!presets_->Problem().empty()) {
    ShowPresetProblem();
    return;
  }
  const PresetSettings* last = presets_->LastUsed();
  if (!last) return;
  const PresetSettings copy = *last;
  ApplySettings(copy);
  // The subfolders check box is not among the preset controls, so it is restored from the window
  // page separately.
  if (const auto window = copy.find(kWindowPage); window != copy.end())
    if (const auto sub = window->second.find("subfolders"); sub != window->second.end())
      SubfoldersCheck->setChecked(sub->second == "1");
}

void TForm1::SaveLastUsed() {
  PresetSettings settings = SettingsFromControls();
  // Subfolders is kept only in the last-used settings, next to the rule that SettingsFromControls
  // may already have written.
  settings[std::string(kWindowPage)]["subfolders"] = SubfoldersCheck->isChecked() ? "1" : "0";
  std::string error;
  // Nothing to tell at closing: the next start begins from the defaults.
  (void)presets_->SaveLastUsed(settings, &error);
}

void TForm1::ConnectOrderHandlers() {
  connect(PerDirectoryCheck, &QAbstractButton::toggled, this,
          [this] { Guard([this] { LabeledEdit1Change(); }); });
  // Chains and swaps change from failing to going ahead: the verdicts follow.
  connect(ReorderCheck, &QAbstractButton::toggled, this, [this](bool on) {
    Guard([this, on] {
      // The option governs later whole-queue judging; Rejudge then applies it to all rows, and the
      // views are told.
      queueModel_->SetJudgeOptions(JudgeOptions{on});
      Rejudge();
      queueModel_->RowsChanged();
    });
  });
}
