// The main window's construction: its controls, laid out as designed, and
// the wiring of each control event to its handler. The handlers are in
// Unit1.cpp, the browser's logic in FileBrowser.cpp.

#include "app/Unit1.h"


#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include "app/FileBrowser.h"
#include "app/NativeText.h"
#include "app/TemplatePage.h"
#include "rules/Conversions.h"

#include <cmath>

using namespace ulmaro;

namespace {

// A button column's width: the design's, or the caption's when it needs more.
int ButtonWidth(const QPushButton* b, int designPixels) {
  // The caption's advance plus 12 pixels of padding wins when it is wider than the scaled design
  // width. For example, a scaled design width of 48 and a caption 40 pixels wide give 52, so the
  // caption is never clipped by the fixed width its callers set.
  return std::max(Scaled(b, designPixels), b->fontMetrics().horizontalAdvance(b->text()) + 12);
}

// Colors for the example and explanation labels: navy for the "示例：" and "功能说明：" headings, maroon
// for their text.
const char* const kNavy = "#000080";
const char* const kMaroon = "#800000";

// Sets the object name and hands back the same pointer with its own type, so a control can be
// created, named and assigned in one expression.
template <typename W>
W* Named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// Each button gets its caption as its accessible name. Auto-default is turned off, so a focused
// button does not take the default-button role.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
  auto* b = Named(new QPushButton(QString::fromUtf8(caption), parent), name);
  b->setAccessibleName(b->text());
  b->setAutoDefault(false);
  return b;
}

// As with buttons, the caption doubles as the accessible name, so a screen reader announces what
// is shown.
QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption) {
  auto* c = Named(new QCheckBox(QString::fromUtf8(caption), parent), name);
  c->setAccessibleName(c->text());
  return c;
}

// Radio buttons follow the same pattern as check boxes; they are grouped by their shared parent
// widget, so only one button in each group box or strip can be checked.
QRadioButton* MakeRadio(QWidget* parent, const char* name, const char* caption) {
  auto* r = Named(new QRadioButton(QString::fromUtf8(caption), parent), name);
  r->setAccessibleName(r->text());
  return r;
}

// The color is optional: without one, the label keeps the default text style. Callers pass either
// a named color such as "blue" or one of the hex constants above.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption,
                  const char* color = nullptr) {
  auto* l = Named(new QLabel(QString::fromUtf8(caption), parent), name);
  if (color) SetTextStyle(l, QColor(QLatin1String(color)));
  return l;
}

// A spin box carries no caption of its own, so its accessible name comes from the caller. The
// callers here pass the text of the label or check box beside it.
SpinEdit* MakeSpin(QWidget* parent, const char* name, int min, int max, int value,
                   const QString& accessible) {
  auto* s = Named(new SpinEdit(min, max, value, parent), name);
  s->setAccessibleName(accessible);
  return s;
}

// The inner line edit is named after the whole control with "_edit" added, so both parts can be
// found by object name.
LabeledEdit* MakeLabeledEdit(QWidget* parent, const char* name, const char* label,
                             LabeledEdit::LabelPosition pos) {
  auto* e = Named(new LabeledEdit(QString::fromUtf8(label), pos, parent), name);
  e->edit()->setObjectName(QString::fromLatin1(name) + QStringLiteral("_edit"));
  return e;
}

// Zero margins, with the given spacing between items. The layout is returned so creation and
// tuning fit in one expression.
QBoxLayout* Tight(QBoxLayout* l, int spacing = 2) {
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  return l;
}

// Places the widgets left to right, 4 pixels apart. A trailing stretch keeps them packed at the
// left unless stretchEnd is false; callers may still append more widgets after the stretch.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretchEnd = true) {
  auto* row = new QHBoxLayout;
  Tight(row, 4);
  for (QWidget* w : widgets) row->addWidget(w);
  if (stretchEnd) row->addStretch(1);
  return row;
}

// The raised panel frame marks a column header. Its color is applied through SetTextStyle with the
// third argument set, unlike the plain labels from MakeLabel.
QLabel* HeaderPanel(QWidget* parent, const char* name, const char* caption, const char* color) {
  auto* p = MakeLabel(parent, name, caption);
  p->setFrameShape(QFrame::Panel);
  p->setFrameShadow(QFrame::Raised);
  SetTextStyle(p, QColor(QLatin1String(color)), true);
  return p;
}

// A key pressed in a view runs an action (Delete in the queue: 移除).
class KeyAction : public QObject {
 public:
  KeyAction(QObject* parent, int key, std::function<void()> action)
      : QObject(parent), key_(key), action_(std::move(action)) {}
  // Only a bare key press matches. With Shift, Ctrl or any other modifier held, the event goes on
  // to the view unchanged. A matching press is consumed (true) so the view does not handle the key
  // itself.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == key_ &&
        static_cast<QKeyEvent*>(e)->modifiers() == Qt::NoModifier) {
      action_();
      return true;
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  int key_;
  std::function<void()> action_;
};

// Files and folders dropped from a file manager (a list of file URLs).
class PathDropFilter : public QObject {
 public:
  PathDropFilter(QObject* parent, std::function<void(const std::vector<ulmaro::NativePath>&)> drop)
      : QObject(parent), drop_(std::move(drop)) {}

  // Only local-file URLs count; any others in the same drop are skipped. For example, a drop
  // holding one web link and one file yields a single path. Null MIME data gives an empty list.
  static std::vector<ulmaro::NativePath> LocalPaths(const QMimeData* data) {
    std::vector<ulmaro::NativePath> out;
    if (data)
      for (const QUrl& url : data->urls())
        if (url.isLocalFile()) out.push_back(NativeOfLocalUrl(url));
    return out;
  }

  // Drag-enter and drag-move are accepted as a copy only when at least one local path is present,
  // so the cursor shows a refusal for anything else.
  bool eventFilter(QObject* watched, QEvent* e) override {
    switch (e->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* d = static_cast<QDropEvent*>(e);
        // Returning false leaves the event to the viewport, which then does its own handling of
        // the drag.
        if (LocalPaths(d->mimeData()).empty()) return false;
        d->setDropAction(Qt::CopyAction);
        d->accept();
        return true;
      }
      // The paths are read again on drop rather than kept from drag-enter, since the MIME data
      // belongs to each event.
      case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        const auto paths = LocalPaths(d->mimeData());
        if (paths.empty()) return false;
        d->setDropAction(Qt::CopyAction);
        d->accept();
        // The callback runs after the drop is accepted, with every local path in the order the
        // URLs were given.
        drop_(paths);
        return true;
      }
      default: return QObject::eventFilter(watched, e);
    }
  }

 private:
  std::function<void(const std::vector<ulmaro::NativePath>&)> drop_;
};

// The zero-initialized tm is returned as is if localtime_r cannot convert the time. The
// constructor stores this function as clock_, so each call reads the time afresh.
std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

}  // namespace
// The models are created first, in the initializer list, because the views built below take them.
// The two string-list models get their column headings here, and ListView2 and ListView3 later
// reuse those headings as accessible names.
TForm1::TForm1(FileSystem& fs, Dialogs& dialogs, const QString& startDirectory, QWidget* parent)
    : QMainWindow(parent),
      fs_(fs),
      dialogs_(dialogs),
      queueModel_(new QueueModel(fs, this)),
      fileListModel_(new FileListModel(this)),
      oldStrings_(new StringListModel(
          QStringLiteral("↓原串(文件列表添加，或文本导入，双击修改)"), this)),
      newStrings_(new StringListModel(
          QStringLiteral("↓新串(文件列表添加，或文本导入，双击修改)"), this)),
      clock_(LocalNow) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Ulmaro文件工具v1.2测试版"));
  // The design size in scaled pixels. FitToScreen, called last, trims it to the screen's available
  // area.
  resize(Scaled(this, 720), Scaled(this, 610));
  // The design position, unscaled. FitToScreen later clamps it so the window stays on screen.
  move(226, 103);

  auto* central = new QWidget(this);
  auto* column = Tight(new QVBoxLayout(central), 0);
  auto* upper = new QWidget(central);
  // The upper area must be built before the pages: the TemplatePage below takes ListView1 by
  // reference, and ListView1 is created there.
  BuildUpperArea(upper);
  column->addWidget(upper, 1);

  TabbedNotebook1 = Named(new QTabWidget(central), "TabbedNotebook1");
  TabbedNotebook1->addTab(BuildPage0(), QStringLiteral("简单替换"));
  TabbedNotebook1->addTab(BuildPage1(), QStringLiteral("列表替换"));
  TabbedNotebook1->addTab(BuildPage2(), QStringLiteral("文件编号"));
  TabbedNotebook1->addTab(BuildPage3(), QStringLiteral("内容操作"));
  // The page gets the queue model, the queue view and the file system. It also gets two callbacks:
  // one writes to the status bar, the other starts a run through Button15Click under Guard, just
  // like the run buttons.
  TemplatePage1 = new TemplatePage(
      *queueModel_, *ListView1, fs_,
      {[this](const QString& text) { SetStatus(text); }, [this] { Guard([this] { Button15Click(); }); }});
  TabbedNotebook1->addTab(TemplatePage1, QStringLiteral("信息改名"));
  // The preset button sits in the tab bar's top-right corner, so it stays visible whichever page
  // is shown.
  TabbedNotebook1->setCornerWidget(BuildPresetButton(TabbedNotebook1), Qt::TopRightCorner);
  // The notebook's height is fixed at the design height, or at its minimum size hint when the
  // pages need more. This fixed value is the maximum that the room check below compares against.
  TabbedNotebook1->setFixedHeight(
      std::max(Scaled(this, 289), TabbedNotebook1->minimumSizeHint().height()));
  // Seven buttons read "执行"; a screen reader says which run each starts.
  const std::pair<QPushButton*, const char*> runs[] = {
      {Button15, "执行替换"}, {Button16, "执行插入"},     {Button17, "执行删除"},
      {Button13, "执行编号"}, {Button14, "执行转换"},     {Button30, "执行列表替换"},
      {Button31, "执行内容操作"}};
  // The buttons are named here because they exist only once all four Build pages have run.
  for (const auto& [button, name] : runs) button->setAccessibleName(QString::fromUtf8(name));
  // The UpDown's two arrow buttons get their own names, since neither has a caption.
  UpDown1->upButton()->setAccessibleName(QStringLiteral("增大起始编号"));
  UpDown1->downButton()->setAccessibleName(QStringLiteral("减小起始编号"));
  // Each page scrolls inside the notebook when the screen is too small for
  // the window at the desktop's font and scale.
  const int shownPage = TabbedNotebook1->currentIndex();
  for (int i = 0; i < TabbedNotebook1->count(); ++i) {
    QWidget* page = TabbedNotebook1->widget(i);
    const QString title = TabbedNotebook1->tabText(i);
    // The tab is removed and a new one inserted at the same index, so the loop counter stays in
    // step and the tab order is kept.
    TabbedNotebook1->removeTab(i);
    auto* scroll = new QScrollArea;
    // The four pages built here get no object name of their own, so they become PageScroll0 to
    // PageScroll3. A named page gets its own name with "Scroll" appended.
    scroll->setObjectName(page->objectName().isEmpty() ? QStringLiteral("PageScroll%1").arg(i)
                                                       : page->objectName() + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // With a resizable widget, the page fills the scroll area when there is room and scrolls only
    // when the fixed notebook height is less than the page needs.
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    TabbedNotebook1->insertTab(i, scroll, title);
  }
  TabbedNotebook1->setCurrentIndex(shownPage);
  // Without a screen, the notebook keeps the fixed height set above.
  if (const QScreen* s = screen()) {
    // The pages' own height where the screen has room, else what is left
    // beside the lists above (at least a few rows of controls).
    const int room = s->availableGeometry().height() - Scaled(this, 32) - upper->minimumSizeHint().height() -
                     2 * fontMetrics().height();
    // The maximum height equals the fixed height set above, so the notebook only ever shrinks
    // here. It never goes below 120 scaled pixels.
    if (room < TabbedNotebook1->maximumHeight())
      TabbedNotebook1->setFixedHeight(std::max(Scaled(this, 120), room));
  }
  column->addWidget(TabbedNotebook1);
  setCentralWidget(central);

  StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
  // The label takes the status bar's stretch, so SetStatus text can use the bar's whole width.
  StatusText = Named(new QLabel(StatusBar1), "StatusText");
  StatusBar1->addWidget(StatusText, 1);
  StatusBar1->setSizeGripEnabled(true);
  setStatusBar(StatusBar1);

  // The handlers are connected before the browser exists. The browser then wires its own five
  // controls, which are passed to it in the order drive, directories, extension edit, filter,
  // files.
  ConnectHandlers();
  browser_ = new FileBrowser(fs_, dialogs_, this,
                             {DriveComboBox1, DirectoryListBox1, Edit2, FilterComboBox1, FileListBox1},
                             *fileListModel_);
  // An empty start directory means the file system's current directory. A non-empty one is
  // converted to a native path.
  const NativePath start = startDirectory.isEmpty() ? fs_.CurrentDirectory() : NativeOf(startDirectory);
  // If there is no usable start directory, or the browser cannot change to it, the root "/" is
  // used instead.
  if (start.empty() || !browser_->ChangeDirectory(start)) browser_->ChangeDirectory("/"_native);
  // ConnectOrderHandlers and RestoreLastUsed run only after the browser and all controls exist.
  // FitToScreen runs last, once the window's final minimum size is known.
  ConnectOrderHandlers();
  RestoreLastUsed();
  FitToScreen();
}

TForm1::~TForm1() = default;

// The window is made to fit the available area of its screen: the whole content scrolls if even
// the minimum layout does not fit, then the size and then the position are clamped.
void TForm1::FitToScreen() {
  const QScreen* s = screen();
  // Without a screen there is nothing to fit against, so the design size and position are kept.
  if (!s) return;
  const QRect room = s->availableGeometry();
  // Room for the window manager's frame, which is unknown before showing.
  const int frame = Scaled(this, 32);
  // The width check uses the whole available width; the height check subtracts the frame
  // allowance.
  if (minimumSizeHint().height() > room.height() - frame || minimumSizeHint().width() > room.width()) {
    // Too small even for the lists and a few rows of each page: the whole
    // window scrolls.
    QWidget* content = takeCentralWidget();
    // The central widget is moved, not rebuilt, into a new scroll area. Its children and the
    // member pointers to them stay valid.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("WindowScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    setCentralWidget(scroll);
    // The main window's minimum size is dropped, so the scroll area, not the window, absorbs the
    // shortfall.
    setMinimumSize(0, 0);
  }
  // Each dimension is shrunk only when it exceeds the room; a smaller window keeps its size.
  const QSize size(std::min(width(), room.width()),
                   std::min(height(), room.height() - frame));
  resize(size);
  QPoint at = pos();
  // The upper bound is raised to at least room.left() because std::clamp needs its low bound no
  // higher than its high bound. For example, with room from 0 to 1365 and a width of 720, an x of
  // 900 becomes 645, and an x of 226 stays.
  at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - size.width())));
  // The frame allowance is subtracted at the bottom too, so the decorated window's lower edge
  // stays inside the available area.
  at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - size.height() - frame)));
  move(at);
}

// Three splitter columns are built: directories, files and the file queue. All three columns
// become children of Splitter1.
void TForm1::BuildUpperArea(QWidget* area) {
  auto* layout = Tight(new QHBoxLayout(area), 0);
  Splitter1 = Named(new QSplitter(Qt::Horizontal, area), "Splitter1");
  layout->addWidget(Splitter1);

  // Directory column.
  auto* dirColumn = new QWidget(Splitter1);
  auto* dirLayout = Tight(new QVBoxLayout(dirColumn), 1);
  // The header label and the drive combo box sit above the directory list. The list takes the
  // column's stretch, so it gets all the extra height.
  Panel8 = HeaderPanel(dirColumn, "Panel8", "↓选择目录：", "green");
  DriveComboBox1 = Named(new QComboBox(dirColumn), "DriveComboBox1");
  DriveComboBox1->setToolTip(QStringLiteral("选择硬盘分区"));
  DriveComboBox1->setAccessibleName(QStringLiteral("选择硬盘分区"));
  DirectoryListBox1 = Named(new QListWidget(dirColumn), "DirectoryListBox1");
  DirectoryListBox1->setToolTip(QStringLiteral("选择文件目录"));
  DirectoryListBox1->setAccessibleName(QStringLiteral("选择文件目录"));
  DirectoryListBox1->setUniformItemSizes(true);
  DirectoryListBox1->setIconSize(QSize(16, 16));
  dirLayout->addWidget(Panel8);
  dirLayout->addWidget(DriveComboBox1);
  dirLayout->addWidget(DirectoryListBox1, 1);

  // File column.
  auto* fileColumn = new QWidget(Splitter1);
  auto* fileLayout = Tight(new QVBoxLayout(fileColumn), 1);
  Panel9 = HeaderPanel(fileColumn, "Panel9", "↓选择文件：", "purple");
  // The extension edit starts at "*.*", so every file is listed until the user narrows it.
  Edit2 = Named(new QLineEdit(QStringLiteral("*.*"), fileColumn), "Edit2");
  Edit2->setToolTip(QStringLiteral("输入改名文件扩展名"));
  Edit2->setAccessibleName(QStringLiteral("输入改名文件扩展名"));
  FilterComboBox1 = Named(new QComboBox(fileColumn), "FilterComboBox1");
  FilterComboBox1->addItems({QStringLiteral("All files (*.*)"),
                             QStringLiteral("源码文件(*.c;*.cpp;*.h;*.hpp;*.mak;*.prj;*.pas)"),
                             QStringLiteral("网页文件(*.html;*.htm;*.java;*.js;*.xml;*.css)"),
                             QStringLiteral("常规文件(*.txt;*.log;*.ini;*.dat;*.bin;*.hex)")});
  // The filter combo box is hidden but still created. It is handed to the browser with the other
  // controls.
  FilterComboBox1->hide();
  FileListBox1 = Named(new QListView(fileColumn), "FileListBox1");
  // Extended selection lets several files be picked at once with Shift and Ctrl.
  FileListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FileListBox1->setUniformItemSizes(true);
  FileListBox1->setToolTip(QStringLiteral("选择文件"));
  FileListBox1->setAccessibleName(QStringLiteral("选择文件"));
  FileListBox1->setIconSize(QSize(16, 16));
  fileLayout->addWidget(Panel9);
  fileLayout->addWidget(Edit2);
  fileLayout->addWidget(FilterComboBox1);
  fileLayout->addWidget(FileListBox1, 1);

  // Queue column.
  auto* queueColumn = new QWidget(Splitter1);
  auto* queueLayout = Tight(new QVBoxLayout(queueColumn), 1);
  Panel10 = MakeLabel(queueColumn, "Panel10", "文件列表");
  SetBold(Panel10);
  Panel10->setAlignment(Qt::AlignCenter);
  // The queue heading is fixed at its design height, or taller when its text needs more.
  Panel10->setFixedHeight(std::max(Scaled(Panel10, 16), Panel10->sizeHint().height()));
  queueLayout->addWidget(Panel10);
  auto* queueRow = Tight(new QHBoxLayout, 3);
  queueLayout->addLayout(queueRow, 1);

  auto* left = Tight(new QVBoxLayout, 3);
  Button1 = MakeButton(queueColumn, "Button1", "全选");
  Button2 = MakeButton(queueColumn, "Button2", "添加");
  Button3 = MakeButton(queueColumn, "Button3", "移除");
  Button4 = MakeButton(queueColumn, "Button4", "清除");
  CheckBox1 = MakeCheck(queueColumn, "CheckBox1", "备份");
  SetTextStyle(CheckBox1, Qt::red, true);
  SubfoldersCheck = MakeCheck(queueColumn, "SubfoldersCheck", "含子目录");
  SubfoldersCheck->setToolTip(QStringLiteral("添加目录时，一并添加其下各层子目录中符合扩展名的文件"));
  ReorderCheck = MakeCheck(queueColumn, "ReorderCheck", "自动调整顺序");
  ReorderCheck->setToolTip(QStringLiteral("按依赖顺序改名：链式改名和互换名称也能完成"));
  Label1 = MakeLabel(queueColumn, "Label1", "当前有", "blue");
  Label3 = MakeLabel(queueColumn, "Label3", "", kMaroon);
  Label2 = MakeLabel(queueColumn, "Label2", "个文件", "blue");
  for (QLabel* l : {Label1, Label3, Label2}) l->setAlignment(Qt::AlignCenter);
  // The loop order sets the column's top-to-bottom order. This differs from the creation order:
  // 含子目录 sits right under 添加, which it affects.
  for (QWidget* w : std::initializer_list<QWidget*>{Button1, Button2, SubfoldersCheck, Button3,
                                                    Button4, CheckBox1, ReorderCheck, Label1,
                                                    Label3, Label2}) {
    // Only the buttons get a fixed width. Labels and check boxes take the column's full width.
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      b->setFixedWidth(ButtonWidth(b, 48));
      // The check boxes make this column wider than a button, so each fixed-width button is
      // centered in it.
      left->addWidget(b, 0, Qt::AlignHCenter);  // the check boxes make the column wider
      continue;
    }
    left->addWidget(w);
  }
  // The trailing stretch keeps the controls at the top when the queue list is tall.
  left->addStretch(1);
  queueRow->addLayout(left);

  ListView1 = Named(new QueueView(queueColumn), "ListView1");
  ListView1->setModel(queueModel_);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Cells are never edited in place; every change to the queue goes through the buttons and
  // handlers.
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setAccessibleName(QStringLiteral("文件列表"));
  ListView1->setAcceptDrops(true);
  // An item view receives drag events on its viewport, not on itself. So both accept drops, and
  // the drop filter is installed on the viewport.
  ListView1->viewport()->setAcceptDrops(true);
  ListView1->viewport()->installEventFilter(new PathDropFilter(
      ListView1, [this](const std::vector<NativePath>& paths) {
        // The callback captures paths by reference. This is safe because Guard is called
        // synchronously within the drop callback, while paths is still alive.
        Guard([&] { QueuePaths(paths); });
      }));
  // Long names keep both ends in sight; the cell's tooltip has them whole.
  // 原名 and 新名 share what 路径 and 结果 leave.
  ListView1->setTextElideMode(Qt::ElideMiddle);
  QHeaderView* header = ListView1->header();
  // Only the two name columns stretch; the path and result columns keep the widths set below.
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QueueModel::OriginalColumn, QHeaderView::Stretch);
  header->setSectionResizeMode(QueueModel::NewNameColumn, QHeaderView::Stretch);
  const QFontMetrics fm = ListView1->fontMetrics();
  // The path column is sized from a short sample path plus 12 pixels of padding, and the result
  // column from its own heading plus 16. Longer values are elided in the middle.
  ListView1->setColumnWidth(QueueModel::PathColumn,
                            fm.horizontalAdvance(QStringLiteral("/home/user")) + 12);
  ListView1->setColumnWidth(QueueModel::ResultColumn,
                            fm.horizontalAdvance(QStringLiteral("结果")) + 16);
  queueRow->addWidget(ListView1, 1);

  auto* right = Tight(new QVBoxLayout, 3);
  Button5 = MakeButton(queueColumn, "Button5", "移顶");
  Button6 = MakeButton(queueColumn, "Button6", "上移");
  Button7 = MakeButton(queueColumn, "Button7", "下移");
  Button8 = MakeButton(queueColumn, "Button8", "移底");
  SortButton = MakeButton(queueColumn, "SortButton", "排序");
  BuildSortMenu();
  Button9 = MakeButton(queueColumn, "Button9", "导出");
  Button39 = MakeButton(queueColumn, "Button39", "撤销");
  Button39->setToolTip(QStringLiteral("撤销上一次执行 (Ctrl+Z)"));
  // The undo button starts disabled. The Ctrl+Z shortcut in ConnectHandlers checks this enabled
  // state before running.
  Button39->setEnabled(false);  // until a run of this window can be undone
  Button40 = MakeButton(queueColumn, "Button40", "记录");
  Button40->setToolTip(QStringLiteral("执行记录：查看并撤销更早的执行"));
  Button40->setAccessibleName(QStringLiteral("执行记录"));
  Button10 = MakeButton(queueColumn, "Button10", "帮助");
  Button11 = MakeButton(queueColumn, "Button11", "关于");
  Button12 = MakeButton(queueColumn, "Button12", "退出");
  // Every right-hand button gets the same design width of 48, widened only where its caption needs
  // more.
  for (QPushButton* b :
       {Button5, Button6, Button7, Button8, SortButton, Button9, Button39, Button40, Button10, Button11,
        Button12}) {
    b->setFixedWidth(ButtonWidth(b, 48));
    right->addWidget(b);
  }
  right->addStretch(1);
  queueRow->addLayout(right);

  // The initial column widths, in scaled pixels, are 126, 144 and 375.
  Splitter1->setSizes({Scaled(this, 126), Scaled(this, 144), Scaled(this, 375)});
  // Only the queue column has a stretch factor. When the window widens, the directory and file
  // columns keep their widths.
  Splitter1->setStretchFactor(2, 1);
}

// The first page holds three side-by-side group boxes, each with its fields, its 执行 button and a
// worked example at the bottom.
QWidget* TForm1::BuildPage0() {
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(4);
  // The helper creates a group box with a vertical layout, appends it to the page's row, and
  // returns both. Each call therefore adds the next group at the right.
  const auto group = [&](const char* name, const char* title) {
    auto* g = Named(new QGroupBox(QString::fromUtf8(title), page), name);
    auto* v = new QVBoxLayout(g);
    v->setContentsMargins(6, 4, 6, 4);
    v->setSpacing(3);
    row->addWidget(g);
    return std::make_pair(g, v);
  };
  // A check box with the group's 执行 button at the right of its row.
  const auto checkAndRun = [](QVBoxLayout* v, QCheckBox* check, QPushButton* run) {
    auto* line = Row({check});
    line->addWidget(run);
    v->addLayout(line);
  };
  // The stretch before the labels pushes the example to the bottom of the group, below any extra
  // height.
  const auto exampleLabels = [](QVBoxLayout* v, std::initializer_list<QLabel*> labels) {
    v->addStretch(1);
    for (QLabel* l : labels) v->addWidget(l);
  };

  // 替换
  auto [g4, v4] = group("GroupBox4", "替换");
  GroupBox4 = g4;
  LabeledEdit4 = MakeLabeledEdit(g4, "LabeledEdit4", "换掉什么    ", LabeledEdit::LabelPosition::Above);
  LabeledEdit5 = MakeLabeledEdit(g4, "LabeledEdit5", "代替字符    ", LabeledEdit::LabelPosition::Above);
  CheckBox5 = MakeCheck(g4, "CheckBox5", "忽略大小写");
  CheckBox19 = MakeCheck(g4, "CheckBox19", "修改扩展名");
  CheckBox6 = MakeCheck(g4, "CheckBox6", "全部替换");
  RegexCheck = MakeCheck(g4, "RegexCheck", "正则表达式");
  // The tooltip documents the replacement syntax: $0 is the whole match, $1 to $9 are groups, and
  // ${名称} is a named group.
  RegexCheck->setToolTip(QStringLiteral(
      "换掉什么按正则表达式匹配（“.”是一个汉字，\\d 数字，\\p{Han} 汉字）；"
      "代替字符中 $0 为整个匹配，$1…$9 为各分组，${名称} 为命名分组"));
  Button15 = MakeButton(g4, "Button15", "执行");
  Label13 = MakeLabel(g4, "Label13", "示例：", kNavy);
  Label14 = MakeLabel(g4, "Label14", "替换前：我的文件.bmp", kMaroon);
  Label15 = MakeLabel(g4, "Label15", "现将 \"文件\" 替换为 \"图片\"", kMaroon);
  Label16 = MakeLabel(g4, "Label16", "替换后：我的图片.bmp", kMaroon);
  v4->addWidget(LabeledEdit4);
  v4->addWidget(LabeledEdit5);
  v4->addLayout(Row({CheckBox5, CheckBox19}));
  v4->addWidget(RegexCheck);
  checkAndRun(v4, CheckBox6, Button15);
  exampleLabels(v4, {Label13, Label14, Label15, Label16});

  // 插入
  auto [g3, v3] = group("GroupBox3", "插入");
  GroupBox3 = g3;
  LabeledEdit6 = MakeLabeledEdit(g3, "LabeledEdit6", "插入字符    ", LabeledEdit::LabelPosition::Above);
  Label8 = MakeLabel(g3, "Label8", "插入位置");
  // The insert position is 1-based, from 1 to 999999, starting at 1. The accessible name is the
  // label's text.
  SpinEdit3 = MakeSpin(g3, "SpinEdit3", 1, 999999, 1, Label8->text());
  // Setting the buddy makes the label's mnemonic, if it has one, move focus to the spin box.
  Label8->setBuddy(SpinEdit3);
  CheckBox7 = MakeCheck(g3, "CheckBox7", "追加");
  Button16 = MakeButton(g3, "Button16", "执行");
  Label20 = MakeLabel(g3, "Label20", "示例：", kNavy);
  Label19 = MakeLabel(g3, "Label19", "插入前：MyFile.bmp", kMaroon);
  Label18 = MakeLabel(g3, "Label18", "现将在第2个位置插入字符 \"Img \"", kMaroon);
  Label17 = MakeLabel(g3, "Label17", "插入后：MyImgFile.bmp", kMaroon);
  v3->addWidget(LabeledEdit6);
  v3->addLayout(Row({Label8, SpinEdit3}));
  checkAndRun(v3, CheckBox7, Button16);
  exampleLabels(v3, {Label20, Label19, Label18, Label17});

  // 删除
  auto [g2, v2] = group("GroupBox2", "删除");
  GroupBox2 = g2;
  Label9 = MakeLabel(g2, "Label9", "字符个数");
  // The character count may be 0, unlike the positions, which start at 1.
  SpinEdit4 = MakeSpin(g2, "SpinEdit4", 0, 999999, 0, Label9->text());
  SpinEdit4->setTypingAllowed(false);
  Label9->setBuddy(SpinEdit4);
  Label10 = MakeLabel(g2, "Label10", "删除位置");
  SpinEdit5 = MakeSpin(g2, "SpinEdit5", 1, 999999, 1, Label10->text());
  Label10->setBuddy(SpinEdit5);
  CheckBox8 = MakeCheck(g2, "CheckBox8", "从尾部");
  Button17 = MakeButton(g2, "Button17", "执行");
  Label24 = MakeLabel(g2, "Label24", "示例：", kNavy);
  Label23 = MakeLabel(g2, "Label23", "删除前：MyFile.bmp", kMaroon);
  Label22 = MakeLabel(g2, "Label22", "现将从第3个位置删除2个字符", kMaroon);
  Label21 = MakeLabel(g2, "Label21", "删除后：Myle.bmp", kMaroon);
  v2->addLayout(Row({Label9, SpinEdit4}));
  v2->addLayout(Row({Label10, SpinEdit5}));
  checkAndRun(v2, CheckBox8, Button17);
  exampleLabels(v2, {Label24, Label23, Label22, Label21});

  // Equal widths: the design's, or what the widest group needs.
  int width = Scaled(this, 210);
  for (QGroupBox* g : {GroupBox4, GroupBox3, GroupBox2})
    width = std::max(width, g->minimumSizeHint().width());
  for (QGroupBox* g : {GroupBox4, GroupBox3, GroupBox2}) g->setFixedWidth(width);
  row->addStretch(1);
  return page;
}

// The second page shows two editable string lists, old strings at the left and new strings at the
// right. Each list has its own button column, and a strip below holds the mode and run controls.
QWidget* TForm1::BuildPage1() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(2, 2, 2, 2);
  v->setSpacing(2);
  Splitter3 = Named(new QSplitter(Qt::Horizontal, page), "Splitter3");
  v->addWidget(Splitter3, 1);

  // The views share everything except selection: the old-string view selects whole rows, the
  // new-string view single cells. Both are edited by double-click or the edit key, and each takes
  // its accessible name from its model's first column heading.
  const auto listView = [](QWidget* parent, const char* name, StringListModel* model,
                           bool wholeRow) {
    auto* view = Named(new ListReportView(parent), name);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(wholeRow ? QAbstractItemView::SelectRows
                                        : QAbstractItemView::SelectItems);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    view->setAlternatingRowColors(true);
    view->header()->setStretchLastSection(true);
    view->setAccessibleName(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString());
    return view;
  };
  // Each button is fixed at the design width of 44 scaled pixels, or its caption's width. The
  // stretch keeps the buttons at the top.
  const auto buttonColumn = [](QWidget* parent, std::initializer_list<QPushButton*> buttons) {
    auto* col = Tight(new QVBoxLayout, 2);
    for (QPushButton* b : buttons) {
      b->setFixedWidth(ButtonWidth(b, 44));
      col->addWidget(b);
    }
    col->addStretch(1);
    (void)parent;
    return col;
  };

  auto* leftHalf = new QWidget(Splitter3);
  auto* lh = Tight(new QHBoxLayout(leftHalf), 2);
  Button33 = MakeButton(leftHalf, "Button33", "添加");
  Button18 = MakeButton(leftHalf, "Button18", "删除");
  Button19 = MakeButton(leftHalf, "Button19", "清空");
  Button34 = MakeButton(leftHalf, "Button34", "移顶");
  Button20 = MakeButton(leftHalf, "Button20", "上移");
  Button21 = MakeButton(leftHalf, "Button21", "下移");
  Button35 = MakeButton(leftHalf, "Button35", "移底");
  Button22 = MakeButton(leftHalf, "Button22", "导入");
  Button23 = MakeButton(leftHalf, "Button23", "导出");
  lh->addLayout(buttonColumn(leftHalf, {Button33, Button18, Button19, Button34, Button20, Button21,
                                        Button35, Button22, Button23}));
  // The old-string list sits to the right of its buttons; the new-string list sits to the left of
  // its own. The two lists therefore meet in the middle.
  ListView2 = listView(leftHalf, "ListView2", oldStrings_, true);
  ListView2->setAllColumnsShowFocus(true);
  lh->addWidget(ListView2, 1);

  auto* rightHalf = new QWidget(Splitter3);
  auto* rh = Tight(new QHBoxLayout(rightHalf), 2);
  ListView3 = listView(rightHalf, "ListView3", newStrings_, false);
  rh->addWidget(ListView3, 1);
  Button36 = MakeButton(rightHalf, "Button36", "添加");
  Button29 = MakeButton(rightHalf, "Button29", "删除");
  Button28 = MakeButton(rightHalf, "Button28", "清空");
  Button37 = MakeButton(rightHalf, "Button37", "移顶");
  Button27 = MakeButton(rightHalf, "Button27", "上移");
  Button26 = MakeButton(rightHalf, "Button26", "下移");
  Button38 = MakeButton(rightHalf, "Button38", "移底");
  Button25 = MakeButton(rightHalf, "Button25", "导入");
  Button24 = MakeButton(rightHalf, "Button24", "导出");
  rh->addLayout(buttonColumn(rightHalf, {Button36, Button29, Button28, Button37, Button27, Button26,
                                         Button38, Button25, Button24}));
  // The two halves start equal at 313 scaled pixels each.
  Splitter3->setSizes({Scaled(this, 313), Scaled(this, 313)});

  auto* strip = new QWidget(page);
  auto* sh = new QHBoxLayout(strip);
  sh->setContentsMargins(4, 0, 4, 0);
  RadioButton12 = MakeRadio(strip, "RadioButton12", "目录及文件改名");
  RadioButton13 = MakeRadio(strip, "RadioButton13", "文件内容替换");
  Label11 = MakeLabel(strip, "Label11", "功能说明：", kNavy);
  Label12 = MakeLabel(strip, "Label12", "目录及文件改名，支持所有格式文件内容替换，不支持Office文件",
                      kMaroon);
  Label12->setWordWrap(true);
  Button30 = MakeButton(strip, "Button30", "执行");
  sh->addWidget(RadioButton12);
  sh->addWidget(RadioButton13);
  sh->addWidget(Label11);
  sh->addWidget(Label12, 1);
  sh->addWidget(Button30);
  // The strip keeps its design height unless the wrapped explanation needs more.
  strip->setFixedHeight(std::max(Scaled(this, 41), strip->minimumSizeHint().height()));
  v->addWidget(strip);
  return page;
}

// The third page has two parts: a numbering panel on the left, and the conversion-rename group
// taking the remaining width on the right.
QWidget* TForm1::BuildPage2() {
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(4);

  auto* panel = new QFrame(page);
  Panel11 = Named(panel, "Panel11");
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);
  LabeledEdit1 = MakeLabeledEdit(panel, "LabeledEdit1", "前缀 ", LabeledEdit::LabelPosition::Above);
  LabeledEdit2 = MakeLabeledEdit(panel, "LabeledEdit2", "后缀 ", LabeledEdit::LabelPosition::Above);
  CheckBox2 = MakeCheck(panel, "CheckBox2", "原名保留为后缀");
  LabeledEdit3 = MakeLabeledEdit(panel, "LabeledEdit3", "编号开始于 　", LabeledEdit::LabelPosition::Left);
  // The starting number begins at "0". UpDown1, placed beside it, sends its steps to
  // UpDown1ChangingEx.
  LabeledEdit3->edit()->setText(QStringLiteral("0"));
  UpDown1 = Named(new UpDown(panel), "UpDown1");
  RadioButton1 = MakeRadio(panel, "RadioButton1", "数字编号");
  Label4 = MakeLabel(panel, "Label4", "编号的位数");
  SpinEdit1 = MakeSpin(panel, "SpinEdit1", 1, 999999, 1, Label4->text());
  Label4->setBuddy(SpinEdit1);
  RadioButton2 = MakeRadio(panel, "RadioButton2", "字母编号");
  Label5 = MakeLabel(panel, "Label5", "编号的增量");
  SpinEdit2 = MakeSpin(panel, "SpinEdit2", 1, 999999, 1, Label5->text());
  Label5->setBuddy(SpinEdit2);
  CheckBox3 = MakeCheck(panel, "CheckBox3", "小写");
  PerDirectoryCheck = MakeCheck(panel, "PerDirectoryCheck", "计数按目录重新开始");
  PerDirectoryCheck->setToolTip(QStringLiteral("每个目录中的文件各自从起始编号开始编号"));
  Label7 = MakeLabel(panel, "Label7", "功能说明：", kNavy);
  Label6 = Named(new ExplanationLabel(panel), "Label6");
  Label6->setText(QString::fromUtf8(
                     "前缀：文件名头端。  后缀：文件名末端。   编号：前缀、后缀都不空，则编号在两者"
                     "                   之间。                                                   "
                     "         位数：若按数字编号选(输入) 1,则编号是1;                   选(输入) "
                     "2,则编号是 01,与此类推。"));
  SetTextStyle(Label6, QColor(QLatin1String(kMaroon)));
  Label6->setWordWrap(true);
  Label6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The explanation label's width is fixed first, so heightForWidth can report the height its
  // wrapped text needs at that width. The minimum height is then set to that height, or 67 scaled
  // pixels if larger.
  const int label6Width = std::max(Scaled(this, 265), Label6->sizeHint().width());
  Label6->setFixedWidth(label6Width);
  Label6->setMinimumHeight(std::max(Scaled(this, 67), Label6->heightForWidth(label6Width)));
  Button13 = MakeButton(panel, "Button13", "执行");

  // Grid rows, in order: prefix, suffix and keep-name (row 0); start number and numeric mode (1);
  // digits and letter mode (2); increment and lowercase (3); per-directory restart (4);
  // explanation and run button (5).
  grid->addWidget(LabeledEdit1, 0, 0, 1, 2);
  grid->addWidget(LabeledEdit2, 0, 2);
  grid->addWidget(CheckBox2, 0, 3, Qt::AlignBottom);
  auto* startRow = Tight(new QHBoxLayout, 1);
  startRow->addWidget(LabeledEdit3, 1);
  startRow->addWidget(UpDown1);
  grid->addLayout(startRow, 1, 0, 1, 3);
  grid->addWidget(RadioButton1, 1, 3);
  grid->addWidget(Label4, 2, 0);
  grid->addWidget(SpinEdit1, 2, 1, 1, 2);
  grid->addWidget(RadioButton2, 2, 3);
  grid->addWidget(Label5, 3, 0);
  grid->addWidget(SpinEdit2, 3, 1, 1, 2);
  grid->addWidget(CheckBox3, 3, 3);
  grid->addWidget(PerDirectoryCheck, 4, 0, 1, 4);
  auto* explain = Tight(new QHBoxLayout, 4);
  explain->addWidget(Label7, 0, Qt::AlignTop);
  explain->addWidget(Label6, 0, Qt::AlignTop);
  explain->addStretch(1);
  explain->addWidget(Button13, 0, Qt::AlignBottom);
  grid->addLayout(explain, 5, 0, 1, 4);
  // Row 6 takes the spare height, so the rows above stay packed at the top.
  grid->setRowStretch(6, 1);
  // The panel keeps a fixed width, so the conversion group beside it takes all the page's extra
  // width.
  panel->setFixedWidth(std::max(Scaled(this, 385), panel->minimumSizeHint().width()));
  row->addWidget(panel);

  GroupBox1 = Named(new QGroupBox(QStringLiteral("转换改名"), page), "GroupBox1");
  auto* g = new QGridLayout(GroupBox1);
  g->setContentsMargins(6, 2, 6, 2);
  g->setVerticalSpacing(1);
  RadioButton3 = MakeRadio(GroupBox1, "RadioButton3", "阿拉伯数字转汉字数字");
  RadioButton4 = MakeRadio(GroupBox1, "RadioButton4", "汉字数字转阿拉伯数字");
  RadioButton5 = MakeRadio(GroupBox1, "RadioButton5", "汉字转换拼音");
  RadioButton6 = MakeRadio(GroupBox1, "RadioButton6", "大写全部字母");
  RadioButton7 = MakeRadio(GroupBox1, "RadioButton7", "小写全部字母");
  RadioButton8 = MakeRadio(GroupBox1, "RadioButton8", "大写第一个字母");
  RadioButton9 = MakeRadio(GroupBox1, "RadioButton9", "一大一小字母");
  RadioButton10 = MakeRadio(GroupBox1, "RadioButton10", "反转当前大小写字母");
  RadioButton11 = MakeRadio(GroupBox1, "RadioButton11", "大写每个单词第一个字母");
  PinyinWordsCheck = MakeCheck(GroupBox1, "PinyinWordsCheck", "多音字按词语");
  PinyinWordsCheck->setToolTip(QStringLiteral("词典中的词语整词读音，如 重庆 → ChongQing"));
  PinyinInitialsCheck = MakeCheck(GroupBox1, "PinyinInitialsCheck", "首字母");
  PinyinInitialsCheck->setToolTip(QStringLiteral("只取每个音节的首字母，如 中国 → ZG"));
  MoreConversionsRadio = MakeRadio(GroupBox1, "MoreConversionsRadio", "其他：");
  MoreConversionsCombo = Named(new QComboBox(GroupBox1), "MoreConversionsCombo");
  // Each item's data is its conversion value as an int. The caption is converted with its explicit
  // size, so it need not end in a null character.
  for (const ConversionLabel& c : kChineseTextConversions)
    MoreConversionsCombo->addItem(QString::fromUtf8(c.caption.data(), static_cast<int>(c.caption.size())),
                                  static_cast<int>(c.conversion));
  MoreConversionsCombo->setAccessibleName(QStringLiteral("其他转换"));
  CheckBox4 = MakeCheck(GroupBox1, "CheckBox4", "使用此分隔符：");
  Edit1 = Named(new QLineEdit(GroupBox1), "Edit1");
  // The separator field holds one character, so it is sized to a wide 'W' plus 12 pixels of
  // padding, or 21 scaled pixels if larger.
  Edit1->setFixedWidth(std::max(Scaled(this, 21), Edit1->fontMetrics().horizontalAdvance(u'W') + 12));
  Edit1->setMaxLength(1);
  Edit1->setAccessibleName(CheckBox4->text());
  Button14 = MakeButton(GroupBox1, "Button14", "执行");
  g->addWidget(RadioButton3, 0, 0, 1, 2);
  g->addWidget(RadioButton4, 1, 0, 1, 2);
  g->addWidget(RadioButton5, 2, 0, 1, 2);
  auto* pinyin = Tight(new QHBoxLayout, 2);
  // The 16-pixel indent places the pinyin options under the pinyin radio button they refine.
  pinyin->addSpacing(16);
  pinyin->addWidget(PinyinWordsCheck);
  pinyin->addWidget(PinyinInitialsCheck);
  pinyin->addStretch(1);
  g->addLayout(pinyin, 3, 0, 1, 2);
  g->addWidget(RadioButton6, 4, 0);
  g->addWidget(RadioButton7, 4, 1);
  g->addWidget(RadioButton8, 5, 0);
  g->addWidget(RadioButton9, 5, 1);
  g->addWidget(RadioButton10, 6, 0, 1, 2);
  g->addWidget(RadioButton11, 7, 0, 1, 2);
  auto* sep = Tight(new QHBoxLayout, 2);
  sep->addSpacing(16);
  sep->addWidget(CheckBox4);
  sep->addWidget(Edit1);
  sep->addStretch(1);
  g->addLayout(sep, 8, 0, 1, 2);
  auto* more = Tight(new QHBoxLayout, 2);
  more->addWidget(MoreConversionsRadio);
  more->addWidget(MoreConversionsCombo, 1);
  g->addLayout(more, 9, 0, 1, 2);
  // The run button sits in the second grid column, aligned right. The stretch in row 11 keeps
  // everything above packed at the top.
  g->addWidget(Button14, 10, 1, Qt::AlignRight);
  g->setRowStretch(11, 1);
  row->addWidget(GroupBox1, 1);
  return page;
}

// The fourth page edits file contents. Mode radios and line and character options are on the left,
// and the text to insert is on the right.
QWidget* TForm1::BuildPage3() {
  auto* page = new QWidget;
  auto* pl = new QVBoxLayout(page);
  pl->setContentsMargins(4, 2, 4, 4);
  GroupBox5 = Named(new QGroupBox(QStringLiteral("删除 / 插入 [  指定行数，列数，字符数 ]"), page),
                    "GroupBox5");
  pl->addWidget(GroupBox5);
  auto* h = new QHBoxLayout(GroupBox5);
  h->setContentsMargins(6, 4, 6, 4);

  auto* leftPart = Tight(new QVBoxLayout, 4);
  auto* options = Tight(new QHBoxLayout, 10);
  auto* radios = Tight(new QVBoxLayout, 4);
  RadioButton14 = MakeRadio(GroupBox5, "RadioButton14", "删除");
  RadioButton15 = MakeRadio(GroupBox5, "RadioButton15", "插入");
  RadioButton16 = MakeRadio(GroupBox5, "RadioButton16", "提取改名");
  radios->addWidget(RadioButton14);
  radios->addWidget(RadioButton15);
  radios->addWidget(RadioButton16);
  radios->addStretch(1);
  options->addLayout(radios);

  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(6);
  CheckBox9 = MakeCheck(GroupBox5, "CheckBox9", "起始行数");
  // The line and character spin boxes all start at 0 and are named after the check boxes that
  // enable them.
  SpinEdit6 = MakeSpin(GroupBox5, "SpinEdit6", 0, 999999, 0, CheckBox9->text());
  CheckBox10 = MakeCheck(GroupBox5, "CheckBox10", "终止行数");
  SpinEdit7 = MakeSpin(GroupBox5, "SpinEdit7", 0, 999999, 0, CheckBox10->text());
  CheckBox13 = MakeCheck(GroupBox5, "CheckBox13", "起始字符");
  SpinEdit10 = MakeSpin(GroupBox5, "SpinEdit10", 0, 999999, 0, CheckBox13->text());
  CheckBox14 = MakeCheck(GroupBox5, "CheckBox14", "终止字符");
  SpinEdit11 = MakeSpin(GroupBox5, "SpinEdit11", 0, 999999, 0, CheckBox14->text());
  CheckBox15 = MakeCheck(GroupBox5, "CheckBox15", "删除行首末空格");
  CheckBox16 = MakeCheck(GroupBox5, "CheckBox16", "删除全部空行");
  CheckBox17 = MakeCheck(GroupBox5, "CheckBox17", "从文件头");
  CheckBox18 = MakeCheck(GroupBox5, "CheckBox18", "从文件末");
  grid->addWidget(CheckBox9, 0, 0);
  grid->addWidget(SpinEdit6, 0, 1);
  grid->addWidget(CheckBox10, 0, 2);
  grid->addWidget(SpinEdit7, 0, 3);
  grid->addWidget(CheckBox13, 1, 0);
  grid->addWidget(SpinEdit10, 1, 1);
  grid->addWidget(CheckBox14, 1, 2);
  grid->addWidget(SpinEdit11, 1, 3);
  grid->addWidget(CheckBox15, 2, 0, 1, 2);
  grid->addWidget(CheckBox16, 2, 2, 1, 2);
  grid->addWidget(CheckBox17, 3, 0, 1, 2);
  grid->addWidget(CheckBox18, 3, 2, 1, 2);
  options->addLayout(grid);
  leftPart->addLayout(options);
  leftPart->addStretch(1);

  Label26 = MakeLabel(GroupBox5, "Label26", "功能说明：", kNavy);
  Label27 = MakeLabel(GroupBox5, "Label27", "不支持Office文件内容替换", kMaroon);
  Label27->setWordWrap(true);
  Button31 = MakeButton(GroupBox5, "Button31", "执行");
  auto* bottom = Tight(new QHBoxLayout, 4);
  bottom->addWidget(Label26);
  bottom->addWidget(Label27);
  bottom->addStretch(1);
  // Stretches on both sides of Button31 center it in the space the labels leave.
  bottom->addWidget(Button31);
  bottom->addStretch(1);
  leftPart->addLayout(bottom);
  h->addLayout(leftPart, 1);

  auto* rightPart = Tight(new QVBoxLayout, 2);
  Label25 = MakeLabel(GroupBox5, "Label25", "插入内容：");
  Memo3 = Named(new QPlainTextEdit(GroupBox5), "Memo3");
  // The insert-text box has a fixed width and a capped height, so the options on the left take the
  // group's extra width.
  Memo3->setFixedWidth(Scaled(this, 248));
  Memo3->setMaximumHeight(Scaled(this, 222));
  Memo3->setAccessibleName(Label25->text());
  Label25->setBuddy(Memo3);
  rightPart->addWidget(Label25);
  rightPart->addWidget(Memo3, 1);
  h->addLayout(rightPart);
  return page;
}

// Each control signal is connected to its handler. Every handler runs through Guard, and any
// signal arguments are dropped except where a lambda passes them on.
void TForm1::ConnectHandlers() {
  // Calls handler h through Guard whenever the signal fires; any arguments the signal carries are
  // ignored.
  const auto on = [this](auto* sender, auto signal, void (TForm1::*h)()) {
    connect(sender, signal, this, [this, h] { Guard([this, h] { (this->*h)(); }); });
  };
  // Runs the handler only when the button turns on. Switching between radio buttons emits toggled
  // twice, once off and once on, so the handler runs once per switch.
  const auto onTick = [this](QAbstractButton* b, void (TForm1::*h)()) {
    connect(b, &QAbstractButton::toggled, this, [this, h](bool checked) {
      if (checked) Guard([this, h] { (this->*h)(); });
    });
  };
  // Runs on both check and uncheck, since a check box's change in either direction alters the
  // preview.
  const auto onToggle = [this](QAbstractButton* b, void (TForm1::*h)()) {
    connect(b, &QAbstractButton::toggled, this, [this, h] { Guard([this, h] { (this->*h)(); }); });
  };

  connect(TabbedNotebook1, &QTabWidget::currentChanged, this,
          [this](int i) { Guard([this, i] { TabbedNotebook1Change(i); }); });
  on(Button1, &QPushButton::clicked, &TForm1::Button1Click);
  on(Button2, &QPushButton::clicked, &TForm1::Button2Click);
  on(Button3, &QPushButton::clicked, &TForm1::Button3Click);
  // The Delete key in the queue removes its selected rows, as 移除 does.
  ListView1->installEventFilter(
      new KeyAction(ListView1, Qt::Key_Delete, [this] { Guard([this] { Button3Click(); }); }));
  on(Button4, &QPushButton::clicked, &TForm1::Button4Click);
  on(Button10, &QPushButton::clicked, &TForm1::Button10Click);
  on(Button11, &QPushButton::clicked, &TForm1::Button11Click);
  on(Button12, &QPushButton::clicked, &TForm1::Button12Click);
  // All five run buttons of pages 0 and 2 share one handler.
  for (QPushButton* b : {Button15, Button16, Button17, Button13, Button14})
    on(b, &QPushButton::clicked, &TForm1::Button15Click);
  on(Button31, &QPushButton::clicked, &TForm1::Button31Click);
  on(Button39, &QPushButton::clicked, &TForm1::Button39Click);
  on(Button40, &QPushButton::clicked, &TForm1::Button40Click);
  // Ctrl+Z for the window, but a text field keeps its own undo: it takes the
  // key first (shortcut override), and the handler leaves focus in one alone.
  auto* undoKey = new QShortcut(QKeySequence::Undo, this);
  // WindowShortcut makes Ctrl+Z fire anywhere in this window, not only in the focused control.
  undoKey->setContext(Qt::WindowShortcut);
  connect(undoKey, &QShortcut::activated, this, [this] {
    const QWidget* focus = QApplication::focusWidget();
    // Focus in a line edit, text editor or spin box leaves Ctrl+Z to that widget's own undo.
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus) ||
        qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus))
      return;
    // The enabled check keeps the shortcut from running an undo that the button itself would not
    // allow.
    if (Button39->isEnabled()) Guard([this] { Button39Click(); });
  });

  // Page 0.
  on(LabeledEdit4, &LabeledEdit::textChanged, &TForm1::LabeledEdit4Change);
  // Both edits of the 替换 group, and its four check boxes below, refresh through
  // LabeledEdit4Change.
  on(LabeledEdit5, &LabeledEdit::textChanged, &TForm1::LabeledEdit4Change);
  for (QCheckBox* c : {CheckBox5, CheckBox6, CheckBox19, RegexCheck})
    onToggle(c, &TForm1::LabeledEdit4Change);
  on(LabeledEdit6, &LabeledEdit::textChanged, &TForm1::LabeledEdit6Change);
  // Changes to the insert position or the 追加 box refresh through the same handler as the insert
  // text.
  on(SpinEdit3, &SpinEdit::changed, &TForm1::LabeledEdit6Change);
  onToggle(CheckBox7, &TForm1::LabeledEdit6Change);
  // The count, the position and 从尾部 all refresh through SpinEdit4Change.
  on(SpinEdit4, &SpinEdit::changed, &TForm1::SpinEdit4Change);
  on(SpinEdit5, &SpinEdit::changed, &TForm1::SpinEdit4Change);
  onToggle(CheckBox8, &TForm1::SpinEdit4Change);

  // Page 2.
  for (LabeledEdit* e : {LabeledEdit1, LabeledEdit2, LabeledEdit3})
    on(e, &LabeledEdit::textChanged, &TForm1::LabeledEdit1Change);
  onToggle(CheckBox2, &TForm1::LabeledEdit1Change);
  on(SpinEdit1, &SpinEdit::changed, &TForm1::LabeledEdit1Change);
  on(SpinEdit2, &SpinEdit::changed, &TForm1::LabeledEdit1Change);
  // The step value from UpDown1 is passed on to UpDown1ChangingEx.
  connect(UpDown1, &UpDown::changing, this,
          [this](int d) { Guard([this, d] { UpDown1ChangingEx(d); }); });
  // Both numbering-mode radios share one handler, which runs once for the newly chosen mode.
  onTick(RadioButton1, &TForm1::RadioButton1Click);
  onTick(RadioButton2, &TForm1::RadioButton1Click);
  onToggle(CheckBox3, &TForm1::CheckBox3Click);
  // Every conversion choice, including 其他, shares one handler.
  for (QRadioButton* r : {RadioButton3, RadioButton4, RadioButton5, RadioButton6, RadioButton7,
                          RadioButton8, RadioButton9, RadioButton10, RadioButton11,
                          MoreConversionsRadio})
    onTick(r, &TForm1::RadioButton3Click);
  for (QCheckBox* c : {CheckBox4, PinyinWordsCheck, PinyinInitialsCheck})
    onToggle(c, &TForm1::RadioButton3Click);
  // Choosing another conversion picks it at once.
  connect(MoreConversionsCombo, &QComboBox::activated, this, [this] {
    // A radio button that is already checked emits no toggled when set again. So if 其他 is already
    // chosen, the handler is called directly; otherwise checking the radio triggers it through
    // onTick.
    Guard([this] {
      if (MoreConversionsRadio->isChecked()) RadioButton3Click();
      else MoreConversionsRadio->setChecked(true);
    });
  });
  // Typing a separator refreshes the conversion at once, even while the separator box is
  // unchecked.
  on(Edit1, &QLineEdit::textChanged, &TForm1::RadioButton3Click);

  // Page 3.
  for (QRadioButton* r : {RadioButton14, RadioButton15, RadioButton16})
    onTick(r, &TForm1::RadioButton14Click);
  for (QCheckBox* c : {CheckBox9, CheckBox10, CheckBox13, CheckBox14, CheckBox15, CheckBox16,
                       CheckBox17, CheckBox18})
    onToggle(c, &TForm1::RadioButton14Click);
  // After the enabling above, which decides the options that count.
  for (QRadioButton* r : {RadioButton14, RadioButton15, RadioButton16})
    onTick(r, &TForm1::ContentPageChange);
  for (QCheckBox* c : {CheckBox9, CheckBox10, CheckBox13, CheckBox14, CheckBox15, CheckBox16,
                       CheckBox17, CheckBox18})
    onToggle(c, &TForm1::ContentPageChange);
  // The spin boxes feed only ContentPageChange; RadioButton14Click does not watch them.
  for (SpinEdit* e : {SpinEdit6, SpinEdit7, SpinEdit10, SpinEdit11})
    on(e, &SpinEdit::changed, &TForm1::ContentPageChange);

  // Page 1 and the moves and files of the three lists.
  const std::pair<QPushButton*, void (TForm1::*)()> clicks[] = {
      {Button33, &TForm1::Button33Click}, {Button36, &TForm1::Button36Click},
      {Button18, &TForm1::Button18Click}, {Button29, &TForm1::Button29Click},
      {Button19, &TForm1::Button19Click}, {Button28, &TForm1::Button28Click},
      {Button30, &TForm1::Button30Click}, {Button5, &TForm1::Button5Click},
      {Button6, &TForm1::Button6Click},   {Button7, &TForm1::Button7Click},
      {Button8, &TForm1::Button8Click},   {Button34, &TForm1::Button34Click},
      {Button20, &TForm1::Button20Click}, {Button21, &TForm1::Button21Click},
      {Button35, &TForm1::Button35Click}, {Button37, &TForm1::Button37Click},
      {Button27, &TForm1::Button27Click}, {Button26, &TForm1::Button26Click},
      {Button38, &TForm1::Button38Click}, {Button9, &TForm1::Button9Click},
      {Button23, &TForm1::Button23Click}, {Button24, &TForm1::Button24Click},
      {Button22, &TForm1::Button22Click}, {Button25, &TForm1::Button25Click}};
  // Each pair connects one button to its own handler through the same Guard wrapper as above.
  for (const auto& [button, handler] : clicks) on(button, &QPushButton::clicked, handler);
  // The browser's controls are wired by the browser.
}

// Each time the window becomes active, FormActivate runs. The event still goes on to QMainWindow,
// so its own handling of activation is kept.
bool TForm1::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Guard([this] { FormActivate(); });
  return QMainWindow::event(e);
}

