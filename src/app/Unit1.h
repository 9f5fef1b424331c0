#pragma once
// The main window: controls named as in the window's design, one handler
// per control event. Handlers read controls, call the core, write controls.
// Built in Unit1Form.cpp, handlers in Unit1.cpp, the browser in FileBrowser.

#include <QMainWindow>
#include <QString>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

#include "app/Dialogs.h"
#include "app/Models.h"
#include "app/Widgets.h"
#include "platform/FileSystem.h"
#include "run/Execution.h"
#include "queue/BlockMoves.h"
#include "queue/QueueSort.h"
#include "presets/Presets.h"
#include "run/Execution.h"
#include "pages/ContentPreview.h"
#include "pages/ListRename.h"
#include "pages/NameRules.h"
#include "verdict/Judge.h"
#include "verdict/Reasons.h"
#include "run/Journal.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListView;
class QListWidget;
class QListWidgetItem;
class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTreeView;
class FileBrowser;
class TAboutBox;
class TemplatePage;

class TForm1 : public QMainWindow {
  Q_OBJECT
 public:
  // `startDirectory` empty: the process's current directory.
  TForm1(ulmaro::FileSystem& fs, Dialogs& dialogs, const QString& startDirectory = {},
         QWidget* parent = nullptr);
  ~TForm1() override;

  void SetAboutBox(TAboutBox* box) { AboutBox = box; }

  // --- controls, named as in the design ---
  QLabel* Panel8;
  QComboBox* DriveComboBox1;
  QListWidget* DirectoryListBox1;
  QLabel* Panel9;
  QLineEdit* Edit2;
  QComboBox* FilterComboBox1;
  QListView* FileListBox1;
  QLabel* Panel10;
  QPushButton *Button1, *Button2, *Button3, *Button4;
  QCheckBox* CheckBox1;
  QLabel *Label1, *Label3, *Label2;
  QueueView* ListView1;
  QPushButton *Button5, *Button6, *Button7, *Button8, *Button9, *Button10, *Button11, *Button12;
  QPushButton* Button39;  // 撤销: undoes this window's last run
  QPushButton* Button40;  // 记录: the journaled runs, to undo an earlier one
  QSplitter* Splitter1;
  QTabWidget* TabbedNotebook1;
  QStatusBar* StatusBar1;
  QLabel* StatusText;  // the one text across the status bar

  // page 0
  QGroupBox *GroupBox4, *GroupBox3, *GroupBox2;
  LabeledEdit *LabeledEdit4, *LabeledEdit5, *LabeledEdit6;
  QCheckBox *CheckBox5, *CheckBox19, *CheckBox6, *CheckBox7, *CheckBox8;
  QCheckBox* RegexCheck;  // 正则表达式: 换掉什么 is a regular expression
  QPushButton *Button15, *Button16, *Button17;
  QLabel *Label13, *Label14, *Label15, *Label16;
  QLabel *Label8, *Label20, *Label19, *Label18, *Label17;
  QLabel *Label9, *Label10, *Label24, *Label23, *Label22, *Label21;
  SpinEdit *SpinEdit3, *SpinEdit4, *SpinEdit5;

  // page 1
  QSplitter* Splitter3;
  QTreeView *ListView2, *ListView3;
  QPushButton *Button33, *Button18, *Button19, *Button34, *Button20, *Button21, *Button35,
      *Button22, *Button23;
  QPushButton *Button36, *Button29, *Button28, *Button37, *Button27, *Button26, *Button38,
      *Button25, *Button24;
  QRadioButton *RadioButton12, *RadioButton13;
  QLabel *Label11, *Label12;
  QPushButton* Button30;

  // page 2
  QWidget* Panel11;
  LabeledEdit *LabeledEdit1, *LabeledEdit2, *LabeledEdit3;
  QCheckBox *CheckBox2, *CheckBox3;
  UpDown* UpDown1;
  QRadioButton *RadioButton1, *RadioButton2;
  QLabel *Label4, *Label5, *Label7, *Label6;
  SpinEdit *SpinEdit1, *SpinEdit2;
  QPushButton* Button13;
  QGroupBox* GroupBox1;
  QRadioButton *RadioButton3, *RadioButton4, *RadioButton5, *RadioButton6, *RadioButton7,
      *RadioButton8, *RadioButton9, *RadioButton10, *RadioButton11;
  QCheckBox* CheckBox4;
  QLineEdit* Edit1;
  QCheckBox *PinyinWordsCheck, *PinyinInitialsCheck;  // 多音字按词语, 首字母
  QRadioButton* MoreConversionsRadio;                 // 其他转换, with the choice beside it
  QComboBox* MoreConversionsCombo;
  QPushButton* Button14;

  // page 3
  QGroupBox* GroupBox5;
  QRadioButton *RadioButton14, *RadioButton15, *RadioButton16;
  QCheckBox *CheckBox9, *CheckBox10, *CheckBox13, *CheckBox14, *CheckBox15, *CheckBox16,
      *CheckBox17, *CheckBox18;
  SpinEdit *SpinEdit6, *SpinEdit7, *SpinEdit10, *SpinEdit11;
  QLabel *Label25, *Label26, *Label27;
  QPlainTextEdit* Memo3;
  QPushButton* Button31;

  // page 4: 信息改名 (app/TemplatePage.h)
  TemplatePage* TemplatePage1 = nullptr;

  TAboutBox* AboutBox = nullptr;

  // --- order of the queue, folders, presets (QueueOrder.cpp) ---
  QPushButton* SortButton;       // 排序, with a menu of the keys
  QMenu* SortMenu;
  QAction* SortReverseAction;    // 倒序
  QCheckBox* SubfoldersCheck;    // 含子目录: folders are added with the files below them
  QCheckBox* ReorderCheck;       // 自动调整顺序
  QCheckBox* PerDirectoryCheck;  // 计数按目录重新开始 (page 2)
  QPushButton* PresetButton;     // 方案 ▾, at the corner of the pages
  QMenu* PresetMenu;
  QMenu* LoadPresetMenu;
  QMenu* RemovePresetMenu;
  // Sorts the queue by `key` (倒序 as ticked) and previews the rule in use
  // again, as its names may depend on the order.
  void SortQueueBy(ulmaro::SortKey key);
  // Whether a run renames in the order the renames depend on.
  bool ReorderEnabled() const;
  // Asks a name and saves every page's settings under it.
  void SavePresetClick();
  void LoadPreset(const std::string& name);
  void RemovePreset(const std::string& name);
  // The settings of the pages as the controls show them, and back.
  ulmaro::PresetSettings SettingsFromControls() const;
  void ApplySettings(const ulmaro::PresetSettings& settings);

  // --- handlers ---
  void FormActivate();
  void TabbedNotebook1Change(int newPage);
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button10Click();
  void Button11Click();
  void Button12Click();
  void ShowReport(const ulmaro::ExecutionReport& report, const ulmaro::RenameQueue& rows);
  void Button15Click();
  // 撤销 (also Ctrl+Z outside text fields): undoes the last run of this window.
  void Button39Click();
  void Button40Click();
  void LabeledEdit4Change();
  void LabeledEdit6Change();
  void SpinEdit4Change();
  void LabeledEdit1Change();
  void CheckStartText(const ulmaro::NumberingOptions& o) const;
  void UpDown1ChangingEx(int direction);
  void RadioButton1Click();
  void CheckBox3Click();
  void RadioButton3Click();
  void RadioButton14Click();
  void Button31Click();
  // Any option of the content page changed: previews 提取改名 when chosen.
  void ContentPageChange();
  // Page 1: string lists and list execution.
  void Button33Click();
  void Button36Click();
  void Button18Click();
  void Button29Click();
  void Button19Click();
  void Button28Click();
  void Button30Click();
  // Block moves of the three lists.
  void Button5Click();
  void Button6Click();
  void Button7Click();
  void Button8Click();
  void Button34Click();
  void Button20Click();
  void Button21Click();
  void Button35Click();
  void Button37Click();
  void Button27Click();
  void Button26Click();
  void Button38Click();
  // List text files.
  void Button9Click();
  void Button23Click();
  void Button24Click();
  void Button22Click();
  void Button25Click();

  // The local time the default export names are made from.
  void SetClock(std::function<std::tm()> clock) { clock_ = std::move(clock); }

  // --- browser ---
  FileBrowser& browser() { return *browser_; }
  QString CurrentDirectory() const;
  const ulmaro::NativePath& CurrentDirectoryNative() const;
  // Shows `dir` in the directory and file lists and makes it current.
  bool ChangeDirectory(const ulmaro::NativePath& dir);
  void RefreshBrowser();
  void SetFileMask(const QString& mask);
  QString FileMask() const;
  QStringList MaskHistory() const;

  // Queues files and directories given by native path (from the command
  // line, or dropped on the queue), each as a row in the directory holding
  // it; paths that do not exist are left out. Returns the rows added.
  std::size_t QueuePaths(const std::vector<ulmaro::NativePath>& paths);

  QueueModel& queue() { return *queueModel_; }
  FileListModel& fileList() { return *fileListModel_; }
  StringListModel& oldStrings() { return *oldStrings_; }
  StringListModel& newStrings() { return *newStrings_; }

  void SetStatus(const QString& text);
  // Shows the progress text of a run in the status line.
  ulmaro::ProgressFn ProgressToStatus();
  QString Status() const;

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildUpperArea(QWidget* area);
  // Shrinks the window to the screen it opens on; the pages scroll then.
  void FitToScreen();
  QWidget* BuildPage0();
  QWidget* BuildPage1();
  QWidget* BuildPage2();
  QWidget* BuildPage3();
  void ConnectHandlers();
  void AddEntries(bool selectedOnly);
  void UpdateCount();
  // Keeps the entries this run renamed to a dot-name in the browser.
  void KeepRenamedShown(const std::vector<std::pair<ulmaro::Bytes, ulmaro::Bytes>>& renamed);
  // Judges the rows again after they moved or went, if a rule previewed them.
  void Rejudge();
  // A rule about to rewrite the new names judges the rows near the screen
  // (the rest is judged later).
  ulmaro::JudgeScope ScopeOnScreen() const;
  // Runs a handler; an error raised inside it ends it and shows the error box.
  void Guard(const std::function<void()>& handler);
  static void Untick(QRadioButton* button);
  // The numbering options as the page shows them; nullopt when neither
  // digits nor letters are chosen.
  std::optional<ulmaro::NumberingOptions> NumberingFromControls() const;
  // The content page's options; an option counts only while ticked and enabled.
  ulmaro::ContentPageOptions ContentPageFromControls() const;
  // Previews 提取改名 over the queue; false when the options are refused.
  bool PreviewExtractNames();
  void AddToList(StringListModel& list, const char* placeholder);
  void DeleteSelected(QTreeView* view, StringListModel& list);
  void MoveQueueRows(ulmaro::Move move, const char* status);
  void MoveListRows(QTreeView* view, StringListModel& list, ulmaro::Move move);
  void ExportList(StringListModel& list, const char* prefix, const char* emptyMessage);
  void SaveExport(const ulmaro::Bytes& defaultName, const std::string& text);
  void ImportList(StringListModel& list);
  bool IsDirectoryHere(const ulmaro::Bytes& name);
  void SetStartText(const ulmaro::Bytes& text);
  // The journal of a run about to rename; null after telling why, and then
  // the run must not happen.
  std::unique_ptr<ulmaro::Journal> BeginJournal(const QString& rule);
  // Ends the journal of a run and remembers it for 撤销.
  // `rewritten`: files the run rewrote, which undo restores from their copies.
  void FinishJournal(ulmaro::Journal& journal, std::size_t rewritten = 0);
  // What the clicked 执行 button runs, in words, for the journal.
  QString RuleInWords(const QObject* button) const;
  void UpdateUndoButton();
  // ---- order, folders, presets (QueueOrder.cpp) ----
  QWidget* BuildPresetButton(QWidget* parent);
  void BuildSortMenu();
  void ConnectOrderHandlers();
  // Runs the rule that previewed last again, or judges the rows again.
  void PreviewAgain();
  // Queues the selected entries of the file list, the folders among them
  // with the files below them that match the mask; or, for all, the files
  // of the folder shown and of every folder below it that match the mask.
  void AddEntriesBelow(bool selectedOnly);
  // Rows for the files below `folders`; the folders left out are named in one message.
  std::vector<ulmaro::QueueItem> RowsBelow(const std::vector<ulmaro::NativePath>& folders);
  void FillPresetMenus();
  void RestoreLastUsed();
  void SaveLastUsed();
  void (TForm1::*lastPreview_)() = nullptr;  // the handler that previewed last
  std::unique_ptr<ulmaro::PresetStore> presets_;
  std::string presetProblemShown_;  // a damaged presets file is told once
  void ShowPresetProblem();

  ulmaro::FileSystem& fs_;
  Dialogs& dialogs_;
  QueueModel* queueModel_;
  FileListModel* fileListModel_;
  StringListModel* oldStrings_;
  StringListModel* newStrings_;
  FileBrowser* browser_ = nullptr;
  std::function<std::tm()> clock_;  // local time; tests set their own
  QString lastOpenFile_;
  // Undoes a journaled run, writing the outcome into the queue's rows that
  // hold its names; `alreadyUndone` tells a run undone meanwhile.
  void UndoIntoRows(const std::string& runId, const QString& alreadyUndone);
  std::string lastRunId_;    // the journal of this window's last run
  std::size_t lastRunRenamed_ = 0;
  bool lastRunUndoable_ = false;
};
