// The window's order of the queue, folders added with what is below them,
// per-folder numbering and presets, on the offscreen platform. Dialogs are
// scripted; the settings folder is a fresh one per test.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <set>

#include "TempDir.h"
#include "app/Application.h"
#include "app/NativeText.h"
#include "app/Unit1.h"
#include "platform/FileSystem.h"
#include "verdict/Judge.h"
#include "presets/Presets.h"

using namespace ulmaro;

namespace {

// Each call is recorded in the matching list, and tests check size() and last(). Ask returns the
// shared answer, and AskText returns textAnswer, which is empty unless a test sets it. The file
// dialogs always return nothing and OpenUrl does nothing, so no scripted call ever blocks.
class ScriptedDialogs : public Dialogs {
 public:
  // Each list only grows, in call order, and starts empty for every window because Window makes
  // new dialogs. So a count such as messages.size() == 2 includes everything said since that
  // window was built.
  QStringList messages, errors, questions;
  std::optional<QString> textAnswer;
  // One answer serves every Ask. A test sets it to false just before the call it wants refused and
  // back to true afterwards, as the preset test does.
  bool answer = true;
  void Message(QWidget*, const QString& text) override { messages << text; }
  void Error(QWidget*, const QString& text) override { errors << text; }
  bool Ask(QWidget*, const QString& text) override {
    questions << text;
    return answer;
  }
  std::optional<QString> OpenFile(QWidget*, const QString&, const QString&) override { return {}; }
  std::optional<QString> SaveFile(QWidget*, const QString&, const QString&, const QString&) override {
    return {};
  }
  void OpenUrl(const QUrl&) override {}
  // AskText also appends its question, so questions.last() may be a name prompt as well as a
  // yes/no question.
  std::optional<QString> AskText(QWidget*, const QString& question, const QString&) override {
    questions << question;
    return textAnswer;
  }
};

// The real file system, except that the folders named cannot be listed
// (the test runs as root, who reads every folder).
class UnlistableFolders : public FileSystem {
 public:
  // Entries are compared exactly against dir.view(), so they must be spelled as the window spells
  // the folder, e.g. dir_->path() + "/top/bad" with no trailing slash.
  std::set<std::string> unlistable;
  // Every override except ListDirectory forwards here unchanged. An unlistable folder therefore
  // still exists and is still a directory; only listing its entries fails.
  FileSystem& real = SystemFileSystem();

  std::optional<std::vector<DirEntry>> ListDirectory(const NativePath& dir) override {
    // Returning nullopt makes listing fail as it would for a real folder without read permission,
    // so the window's path for unreadable folders is exercised.
    if (unlistable.count(std::string(dir.view()))) return std::nullopt;
    return real.ListDirectory(dir);
  }
  bool IsFile(const NativePath& p) override { return real.IsFile(p); }
  bool IsDirectory(const NativePath& p) override { return real.IsDirectory(p); }
  bool Exists(const NativePath& p) override { return real.Exists(p); }
  EntryKind Kind(const NativePath& p) override { return real.Kind(p); }
  std::optional<FileId> Identify(const NativePath& p) override { return real.Identify(p); }
  std::optional<EntryStat> Stat(const NativePath& p) override { return real.Stat(p); }
  NativePath CurrentDirectory() override { return real.CurrentDirectory(); }
  bool SetCurrentDirectory(const NativePath& d) override { return real.SetCurrentDirectory(d); }
  RenameStatus RenameNoReplace(const NativePath& f, const NativePath& t) override {
    return real.RenameNoReplace(f, t);
  }
  FileStatus CopyNoOverwrite(const NativePath& f, const NativePath& t) override {
    return real.CopyNoOverwrite(f, t);
  }
  std::optional<std::string> ReadFile(const NativePath& p) override { return real.ReadFile(p); }
  bool WriteFileAtomic(const NativePath& p, const std::string& d) override {
    return real.WriteFileAtomic(p, d);
  }
  FileStatus RewriteFile(const NativePath& p, const RewriteFn& t) override { return real.RewriteFile(p, t); }
};

// Reads the DisplayRole text of one column for each queue row, top to bottom, so a comparison
// checks the order as well as the contents.
QStringList Column(TForm1& w, int column) {
  QStringList out;
  for (int r = 0; r < w.queue().rowCount(); ++r)
    out << w.queue().data(w.queue().index(r, column), Qt::DisplayRole).toString();
  return out;
}

// Returns the first action whose text matches exactly, or nullptr. Most callers call trigger() on
// the result straight away, so a renamed label crashes the test instead of failing one check.
QAction* ActionNamed(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

}  // namespace

// init gives each test a fresh settings folder and a fresh file system wrapper, and cleanup undoes
// both. Window builds the window under test over a temporary folder of files.
class OrderWindowTest : public QObject {
  Q_OBJECT

 private:
  // dir_ holds the files that get queued and renamed, and config_ receives the window's settings
  // and presets. dir_ is made by the first Window call of a test, and later calls reuse it.
  std::unique_ptr<TempDir> dir_, config_;
  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<UnlistableFolders> fs_;
  // w_ is declared last, so it is destroyed before the folders and the objects it refers to.
  // cleanup also resets it first, explicitly.
  std::unique_ptr<TForm1> w_;
  QByteArray savedConfig_;

  // The old window is destroyed before the new one is built. The file and folder lists are used
  // only when dir_ does not exist yet; a second Window call in the same test ignores them and sees
  // the files already there.
  TForm1& Window(std::initializer_list<const char*> files, std::initializer_list<const char*> dirs = {}) {
    w_.reset();
    if (!dir_) {
      dir_ = std::make_unique<TempDir>();
      // Folders are made before files so a name such as "a/x.txt" has its parent folder.
      for (const char* d : dirs) dir_->MakeDir(d);
      // Each file's content is its own relative name. The reorder test relies on this: after
      // renaming, it reads "2.txt" and expects "1.txt" to tell which file ended up where.
      for (const char* f : files) dir_->WriteFile(f, f);
    }
    dialogs_ = std::make_unique<ScriptedDialogs>();
    // The window gets fs_, so folders marked unlistable fail for it, and it starts in dir_.
    w_ = std::make_unique<TForm1>(*fs_, *dialogs_, QString::fromStdString(dir_->path()));
    return *w_;
  }

  // Joins each name to dir_ with operator/ and passes them all in one QueuePaths call, the path
  // that dropped files and command-line arguments take.
  void Queue(TForm1& w, std::initializer_list<const char*> names) {
    std::vector<NativePath> paths;
    for (const char* n : names) paths.push_back(*dir_ / n);
    w.QueuePaths(paths);
  }

  // Emitted by hand because nothing pops the menu up offscreen. The tests call this before reading
  // LoadPresetMenu or RemovePresetMenu.
  void ShowPresetMenu(TForm1& w) { emit w.PresetMenu->aboutToShow(); }

 private slots:
  void initTestCase() { SetUpApplication(*qApp); }
  void init() {
    // Every window reads and keeps its settings in a folder of this test.
    config_ = std::make_unique<TempDir>();
    savedConfig_ = qgetenv("XDG_CONFIG_HOME");
    // Settings now go under config_. The damaged-presets test relies on this when it writes
    // ulmaro/presets.json there before the window opens.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_->path()));
    // A new wrapper each test, so folders made unlistable never carry over into the next test.
    fs_ = std::make_unique<UnlistableFolders>();
  }
  // Order: window first, then the renamed files, then the environment variable is restored, and
  // only then is the settings folder removed.
  void cleanup() {
    w_.reset();
    dir_.reset();
    qputenv("XDG_CONFIG_HOME", savedConfig_);
    config_.reset();
  }

  // Row 0 (img10.jpg) is selected before sorting. Natural order puts 1 < 2 < 10, which moves
  // img10.jpg to row 2, and the selection is expected to follow it there.
  void sortMenuOrdersRowsAsOneChangeAndNumbersFollow() {
    TForm1& w = Window({"img10.jpg", "img2.jpg", "img1.jpg"});
    Queue(w, {"img10.jpg", "img2.jpg", "img1.jpg"});
    w.TabbedNotebook1->setCurrentIndex(2);  // previews 数字编号
    w.LabeledEdit1->edit()->setText(QStringLiteral("n"));
    QCOMPARE(Column(w, QueueModel::NewNameColumn), (QStringList{"n0.jpg", "n1.jpg", "n2.jpg"}));
    w.ListView1->selectionModel()->select(w.queue().index(0, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    QCOMPARE(w.SortMenu->actions().size(), 9);  // seven keys, a line, 倒序
    QAction* taken = ActionNamed(w.SortMenu, QStringLiteral("拍摄时间"));
    QVERIFY(taken && taken->isEnabled());  // read from the files when chosen

    // The spies are created after the preview, so earlier model signals are not counted. Exactly
    // one layoutChanged, with no reset and no row moves, lets the persistent selection index
    // follow its row.
    QSignalSpy layout(&w.queue(), &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(&w.queue(), &QAbstractItemModel::modelReset);
    QSignalSpy moved(&w.queue(), &QAbstractItemModel::rowsMoved);
    ActionNamed(w.SortMenu, QStringLiteral("自然顺序（名称）"))->trigger();
    QCOMPARE(Column(w, QueueModel::OriginalColumn), (QStringList{"img1.jpg", "img2.jpg", "img10.jpg"}));
    // The numbers are given anew in the new order.
    QCOMPARE(Column(w, QueueModel::NewNameColumn), (QStringList{"n0.jpg", "n1.jpg", "n2.jpg"}));
    QCOMPARE(layout.size(), 1);
    QCOMPARE(reset.size() + moved.size(), 0);
    // The selection went with its row.
    const QModelIndexList selected = w.ListView1->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.front().row(), 2);
    QCOMPARE(w.Status(), QStringLiteral("文件排序完毕！"));

    // Bytes, reversed: "img1." < "img10" < "img2".
    w.SortReverseAction->setChecked(true);
    ActionNamed(w.SortMenu, QStringLiteral("按字节顺序"))->trigger();
    QCOMPARE(Column(w, QueueModel::OriginalColumn), (QStringList{"img2.jpg", "img10.jpg", "img1.jpg"}));
    QCOMPARE(Column(w, QueueModel::NewNameColumn), (QStringList{"n0.jpg", "n1.jpg", "n2.jpg"}));
    QCOMPARE(w.ListView1->selectionModel()->selectedRows().front().row(), 1);

    // Not previewed: the new names stay empty.
    TForm1& fresh = Window({});
    Queue(fresh, {"img10.jpg", "img2.jpg"});
    ActionNamed(fresh.SortMenu, QStringLiteral("自然顺序（名称）"))->trigger();
    QCOMPARE(Column(fresh, QueueModel::OriginalColumn), (QStringList{"img2.jpg", "img10.jpg"}));
    QCOMPARE(Column(fresh, QueueModel::NewNameColumn), (QStringList{"", ""}));
  }

  // The queue holds folders a, b, a. With per-folder numbering starting at 1, a's files get 1 and
  // 2 and b's file gets 1, giving 1, 1, 2. Sorting by name to x, y, z keeps the folder pattern a,
  // b, a, so the numbers stay the same.
  void numberingRestartsPerFolder() {
    TForm1& w = Window({"a/x.txt", "b/y.txt", "a/z.txt"}, {"a", "b"});
    Queue(w, {"a/x.txt", "b/y.txt", "a/z.txt"});
    w.TabbedNotebook1->setCurrentIndex(2);
    w.LabeledEdit3->edit()->setText(QStringLiteral("1"));
    QCOMPARE(Column(w, QueueModel::NewNameColumn), (QStringList{"1.txt", "2.txt", "3.txt"}));
    w.PerDirectoryCheck->setChecked(true);
    QCOMPARE(Column(w, QueueModel::NewNameColumn), (QStringList{"1.txt", "1.txt", "2.txt"}));
    // Sorting by name keeps counting per folder, in the new order.
    ActionNamed(w.SortMenu, QStringLiteral("自然顺序（名称）"))->trigger();
    QCOMPARE(Column(w, QueueModel::OriginalColumn), (QStringList{"x.txt", "y.txt", "z.txt"}));
    QCOMPARE(Column(w, QueueModel::NewNameColumn), (QStringList{"1.txt", "1.txt", "2.txt"}));
  }

  void subfoldersAddFilesBelowAndNameUnreadableFoldersOnce() {
    TForm1& w = Window({"top/a.txt", "top/sub/b.txt", "top/sub/c.log", "top/bad/d.txt",
                        "top/worse/e.txt", "plain.txt", "other.log"},
                       {"top", "top/sub", "top/bad", "top/worse"});
    // Set after the window is built but before anything is added, so only the listing done while
    // adding fails.
    fs_->unlistable = {dir_->path() + "/top/bad", dir_->path() + "/top/worse"};
    w.SubfoldersCheck->setChecked(true);
    // [top] and plain.txt chosen in the file list: top's files, then those
    // of its folders in natural order.
    w.FileListBox1->clearSelection();
    for (int r = 0; r < w.fileList().rowCount(); ++r) {
      const QString text = w.fileList().data(w.fileList().index(r), Qt::DisplayRole).toString();
      if (text == QStringLiteral("[top]") || text == QStringLiteral("plain.txt"))
        w.FileListBox1->selectionModel()->select(w.fileList().index(r), QItemSelectionModel::Select);
    }
    w.Button2->click();
    // c.log is included because no mask is set yet. Neither bad nor worse contributes a file, yet
    // both are named in a single message.
    QCOMPARE(Column(w, QueueModel::OriginalColumn), (QStringList{"a.txt", "b.txt", "c.log", "plain.txt"}));
    QCOMPARE(Column(w, QueueModel::PathColumn).at(1), QString::fromStdString(dir_->path() + "/top/sub"));
    QCOMPARE(w.Label3->text(), QStringLiteral("4"));
    QCOMPARE(dialogs_->messages.size(), 1);
    QVERIFY(dialogs_->messages[0].contains(QStringLiteral("top/bad")));
    QVERIFY(dialogs_->messages[0].contains(QStringLiteral("top/worse")));

    // 全选 takes the folder shown and everything below it that the mask
    // takes, though the mask hides the folders from the list.
    w.Button4->click();
    w.SetFileMask(QStringLiteral("*.txt"));
    w.Button1->click();
    // The *.txt mask drops c.log from below top. bad and worse are still unlistable, and they
    // cause the second message.
    QCOMPARE(Column(w, QueueModel::OriginalColumn), (QStringList{"plain.txt", "a.txt", "b.txt"}));
    QCOMPARE(dialogs_->messages.size(), 2);

    // A folder dropped or given on the command line: the same.
    w.Button4->click();
    fs_->unlistable.clear();
    // The *.txt mask is still set. It drops c.log from below top/sub, yet other.log, which is
    // named directly, is kept.
    Queue(w, {"top/sub", "other.log"});
    QCOMPARE(Column(w, QueueModel::OriginalColumn), (QStringList{"other.log", "b.txt"}));
    // Without 含子目录 a folder is a row of its own.
    w.SubfoldersCheck->setChecked(false);
    w.Button4->click();
    Queue(w, {"top/sub"});
    QCOMPARE(Column(w, QueueModel::OriginalColumn), (QStringList{"sub"}));
    // Still two messages: nothing was unlistable during these last two additions.
    QCOMPARE(dialogs_->messages.size(), 2);
  }

  void presetsRoundTripAndPreviewAgain() {
    TForm1& w = Window({"a.txt", "ab.txt"});
    Queue(w, {"a.txt", "ab.txt"});
    w.LabeledEdit4->edit()->setText(QStringLiteral("a"));
    w.LabeledEdit5->edit()->setText(QStringLiteral("照片"));
    w.CheckBox6->setChecked(true);
    w.SpinEdit3->setValue(3);
    w.LabeledEdit1->edit()->setText(QStringLiteral("p"));
    w.PerDirectoryCheck->setChecked(true);
    w.RadioButton15->setChecked(true);  // 插入
    w.Memo3->setPlainText(QStringLiteral("第一行\n第二行"));
    w.MoreConversionsCombo->setCurrentIndex(1);
    w.RadioButton13->setChecked(true);
    // The replace field is set again after the other tabs so that the replace rule is the one
    // previewed: "a" becomes "b" in "a.txt" and in "ab.txt".
    w.LabeledEdit4->edit()->setText(QStringLiteral("a"));  // 替换 previews last
    w.LabeledEdit5->edit()->setText(QStringLiteral("b"));
    QCOMPARE(Column(w, QueueModel::NewNameColumn), (QStringList{"b.txt", "bb.txt"}));

    // The spaces around the answer are not kept, as the status line that follows shows.
    dialogs_->textAnswer = QStringLiteral("  照片  ");
    ShowPresetMenu(w);
    w.findChild<QAction*>(QStringLiteral("SavePresetAction"))->trigger();
    QCOMPARE(w.Status(), QStringLiteral("方案“照片”已保存。"));

    // Everything changed, then the preset loaded back.
    w.LabeledEdit4->edit()->setText(QStringLiteral("t"));
    w.LabeledEdit5->edit()->setText(QString());
    w.CheckBox6->setChecked(false);
    w.SpinEdit3->setValue(1);
    w.LabeledEdit1->edit()->setText(QString());
    w.PerDirectoryCheck->setChecked(false);
    w.RadioButton14->setChecked(true);
    w.Memo3->setPlainText(QString());
    w.MoreConversionsCombo->setCurrentIndex(0);
    w.RadioButton12->setChecked(true);
    // The insert field is set last, so the preview now puts "x" in front of each name.
    w.LabeledEdit6->edit()->setText(QStringLiteral("x"));  // 插入 previews now
    QCOMPARE(Column(w, QueueModel::NewNameColumn), (QStringList{"xa.txt", "xab.txt"}));

    ShowPresetMenu(w);
    QCOMPARE(w.LoadPresetMenu->actions().size(), 1);
    ActionNamed(w.LoadPresetMenu, QStringLiteral("照片"))->trigger();
    QCOMPARE(w.LabeledEdit4->text(), QStringLiteral("a"));
    QCOMPARE(w.LabeledEdit5->text(), QStringLiteral("b"));
    QVERIFY(w.CheckBox6->isChecked());
    QCOMPARE(w.SpinEdit3->value(), 3);
    QCOMPARE(w.LabeledEdit1->text(), QStringLiteral("p"));
    QVERIFY(w.PerDirectoryCheck->isChecked());
    QVERIFY(w.RadioButton15->isChecked() && !w.RadioButton14->isChecked());
    QCOMPARE(w.Memo3->toPlainText(), QStringLiteral("第一行\n第二行"));
    QCOMPARE(w.MoreConversionsCombo->currentIndex(), 1);
    QVERIFY(w.RadioButton13->isChecked() && !w.RadioButton12->isChecked());
    // LabeledEdit6 was "x" before loading, and the preset's empty value replaced it. Loading
    // overwrites fields that were not part of the rule in use.
    QCOMPARE(w.LabeledEdit6->text(), QString());  // the preset's, empty
    // The rule in use when saved previews again.
    QCOMPARE(Column(w, QueueModel::NewNameColumn), (QStringList{"b.txt", "bb.txt"}));
    QCOMPARE(w.Status(), QStringLiteral("方案“照片”已载入。"));

    // Saving under a name taken asks first; 删除 asks too.
    dialogs_->textAnswer = QStringLiteral("照片");
    // The overwrite is refused, so the preset is left as it was and can be removed below.
    dialogs_->answer = false;
    w.findChild<QAction*>(QStringLiteral("SavePresetAction"))->trigger();
    QVERIFY(dialogs_->questions.last().contains(QStringLiteral("已存在")));
    dialogs_->answer = true;
    ShowPresetMenu(w);
    ActionNamed(w.RemovePresetMenu, QStringLiteral("照片"))->trigger();
    ShowPresetMenu(w);
    QVERIFY(w.LoadPresetMenu->actions().isEmpty());
    // With no presets left, the load menu is both empty and disabled.
    QVERIFY(!w.LoadPresetMenu->menuAction()->isEnabled());

    // A blank name is refused.
    dialogs_->textAnswer = QStringLiteral("  ");
    w.findChild<QAction*>(QStringLiteral("SavePresetAction"))->trigger();
    QCOMPARE(dialogs_->messages.last(), QStringLiteral("方案名称不能为空。"));
  }

  void lastUsedSettingsComeBackInANewWindow() {
    TForm1& first = Window({});
    first.LabeledEdit6->edit()->setText(QStringLiteral("插入的"));
    first.CheckBox7->setChecked(true);
    first.SubfoldersCheck->setChecked(true);
    first.RadioButton16->setChecked(true);
    first.SpinEdit6->setValue(4);
    // Closing the first window is what this test relies on to leave its values in config_ for the
    // second window.
    first.close();

    TForm1& second = Window({});
    QCOMPARE(second.LabeledEdit6->text(), QStringLiteral("插入的"));
    QVERIFY(second.CheckBox7->isChecked());
    QVERIFY(second.SubfoldersCheck->isChecked());
    QVERIFY(second.RadioButton16->isChecked());
    QCOMPARE(second.SpinEdit6->value(), 4);
    // The reorder box is not among the values that come back: it is unticked even in the second
    // window.
    QVERIFY(!second.ReorderCheck->isChecked());
    QCOMPARE(second.Status(), QString());
  }

  void damagedPresetsFileIsReportedAndIgnored() {
    config_->MakeDir("ulmaro");
    // Unterminated JSON with owner-only permissions, present before the window is built, so it is
    // read at startup.
    config_->WriteFile("ulmaro/presets.json", "[{\"ulmaro\":\"presets\"", 0600);
    TForm1& w = Window({});
    QVERIFY2(w.Status().startsWith(QStringLiteral("方案文件有误，已忽略：")), qPrintable(w.Status()));
    QCOMPARE(w.LabeledEdit4->text(), QString());
    // Told once: opening the menu does not say it again.
    w.SetStatus(QString());
    ShowPresetMenu(w);
    QVERIFY(w.LoadPresetMenu->actions().isEmpty());
    QCOMPARE(w.Status(), QString());
    // Saving replaces it with a file that reads.
    dialogs_->textAnswer = QStringLiteral("新");
    w.findChild<QAction*>(QStringLiteral("SavePresetAction"))->trigger();
    ShowPresetMenu(w);
    QCOMPARE(w.LoadPresetMenu->actions().size(), 1);
  }

  void reorderBoxStartsUnticked() {
    TForm1& w = Window({});
    QVERIFY(!w.ReorderCheck->isChecked());
    QVERIFY(!w.ReorderEnabled());
    QCOMPARE(w.ReorderCheck->toolTip(), QStringLiteral("按依赖顺序改名：链式改名和互换名称也能完成"));
    w.ReorderCheck->setChecked(true);
    QVERIFY(w.ReorderEnabled());
  }

  void reorderRenamesAShiftThatFailsInQueueOrder() {
    TForm1& w = Window({"1.txt", "2.txt"});
    Queue(w, {"1.txt", "2.txt"});
    w.TabbedNotebook1->setCurrentIndex(2);
    w.RadioButton1->setChecked(true);
    // Numbering from 2 maps 1.txt to 2.txt and 2.txt to 3.txt. In queue order, row 0's target
    // still exists.
    w.LabeledEdit3->setText(QStringLiteral("2"));  // 1→2, 2→3
    QCOMPARE(Column(w, QueueModel::NewNameColumn), (QStringList{"2.txt", "3.txt"}));
    // Reads the verdict through the view's model with VerdictRole and converts the stored int back
    // to RowVerdict.
    const auto verdict = [&](int row) {
      const QAbstractItemModel* m = w.ListView1->model();
      return static_cast<RowVerdict>(m->data(m->index(row, QueueModel::NewNameColumn), QueueModel::VerdictRole).toInt());
    };
    QVERIFY(IsFailing(verdict(0)));  // in queue order 2.txt is still there
    w.ReorderCheck->setChecked(true);
    // With reordering, row 0 can only succeed after row 1 has moved 2.txt aside, hence
    // ReadyInOrder for row 0 and plain Ready for row 1.
    QCOMPARE(verdict(0), RowVerdict::ReadyInOrder);
    QCOMPARE(verdict(1), RowVerdict::Ready);
    w.Button13->click();
    // 2.txt now holds "1.txt", so the old 2.txt went to 3.txt before 1.txt took its name.
    QCOMPARE(QString::fromStdString(dir_->ReadFile("2.txt")), QStringLiteral("1.txt"));
    QCOMPARE(QString::fromStdString(dir_->ReadFile("3.txt")), QStringLiteral("2.txt"));
  }
};

// Runs initTestCase once, then each test slot between init and cleanup.
QTEST_MAIN(OrderWindowTest)
#include "OrderWindowTest.moc"
