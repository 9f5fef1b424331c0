/*
 * Drives the main window's browser controls: the drive box is filled from the mounted volumes, the
 * directory list shows the current directory's ancestors and visible subdirectories, and the file
 * list model is filled through the mask. ChangeDirectory is the single step that updates
 * directory_, both lists and the per-drive memory, and Refresh, SetFileMask, the drive box and the
 * directory list all go through it. An event filter on the mask edit and on both lists adds
 * Enter-to-apply and type-ahead search. shownHidden_ holds dot names kept visible and is cleared
 * whenever the directory changes.
 */
#include "app/FileBrowser.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QStorageInfo>

#include <algorithm>

#include "app/Dialogs.h"
#include "app/Models.h"
#include "app/Widgets.h"
#include "app/NativeText.h"
#include "queue/Browser.h"
#include "text/Codec.h"

using namespace ulmaro;

namespace {

// Each volume's root, file system type, validity and whether its root is a directory; ChooseDrives
// picks the drives from these.
std::vector<MountPoint> MountPoints() {
  std::vector<MountPoint> out;
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
    out.push_back({NativeOf(v.rootPath()), v.fileSystemType().toStdString(), v.isValid(),
                   QFileInfo(v.rootPath()).isDir()});
  return out;
}

}  // namespace

FileBrowser::FileBrowser(FileSystem& fs, Dialogs& dialogs, QWidget* window,
                         const Controls& controls, FileListModel& fileList)
    : QObject(window), fs_(fs), dialogs_(dialogs), window_(window), c_(controls), fileList_(fileList) {
  c_.files->setModel(&fileList_);
  c_.mask->installEventFilter(this);
  c_.directories->installEventFilter(this);
  c_.files->installEventFilter(this);
  connect(c_.maskHistory, &QComboBox::activated, this, [this] { FilterComboBox1Click(); });
  connect(c_.drives, &QComboBox::activated, this, &FileBrowser::OnDriveChosen);
  connect(c_.directories, &QListWidget::itemActivated, this, &FileBrowser::OnDirectoryOpened);
  // Only the drive box is filled here; nothing is listed until ChangeDirectory is called.
  FillDrives();
}

bool FileBrowser::eventFilter(QObject* watched, QEvent* e) {
  if (watched == c_.mask && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    // The key is not consumed, so the edit still receives it.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) Edit2KeyPress(13);
  }
  if ((watched == c_.directories || watched == c_.files) && e->type() == QEvent::KeyPress)
    return SearchByName(static_cast<QAbstractItemView*>(watched), static_cast<QKeyEvent*>(e));
  return QObject::eventFilter(watched, e);
}

QString FileBrowser::NameAt(QAbstractItemView* view, int row) const {
  // The second role holds the name without the indenting spaces, so the search matches the name
  // itself.
  if (view == c_.directories)
    return c_.directories->item(row)->data(Qt::UserRole + 1).toString();
  return ShownNative(NativeView(fileList_.NameAt(static_cast<std::size_t>(row))));
}

bool FileBrowser::SearchByName(QAbstractItemView* view, const QKeyEvent* key) {
  const QString typed = key->text();
  // Only Shift and keypad keys may be held; Ctrl or Alt combinations pass on to the view.
  const bool plain = (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
  if (!plain || typed.isEmpty() || !typed.at(0).isPrint()) return false;
  // Keys typed in quick succession spell one name; a pause starts anew.
  if (view != searchView_ || !searchTyped_.isValid() ||
      searchTyped_.elapsed() > QApplication::keyboardInputInterval())
    search_.clear();
  // A space as the first key passes to the view; after letters it joins the name.
  if (search_.isEmpty() && typed == QStringLiteral(" ")) return false;  // space selects
  searchView_ = view;
  searchTyped_.start();
  search_ += typed;
  const int rows = view->model()->rowCount();
  // In an empty list the key is still consumed.
  if (rows == 0) return true;
  const int current = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
  // A first letter moves on to the next name with it; more letters may stay.
  const int from = search_.size() == typed.size() ? current + 1 : std::max(current, 0);
  for (int i = 0; i < rows; ++i) {
    // Wraps modulo `rows`, so each row is tried once.
    const int row = (from + i) % rows;
    if (NameAt(view, row).startsWith(search_, Qt::CaseInsensitive)) {
      view->setCurrentIndex(view->model()->index(row, 0));
      break;
    }
  }
  return true;
}

void FileBrowser::KeepShown(const NativePath& dir, const NativeName& name) {
  // Names for any other directory are dropped.
  if (dir == directory_) shownHidden_.insert(name);
}

void FileBrowser::FillDrives() {
  drives_ = ChooseDrives(MountPoints());
  c_.drives->clear();
  for (const NativePath& d : drives_) c_.drives->addItem(ShownNative(d), NativeData(d));
}

void FileBrowser::OnDriveChosen(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= drives_.size()) return;
  const NativePath& root = drives_[static_cast<std::size_t>(index)];
  const auto last = lastDirectoryOnDrive_.find(root);
  // The directory last shown on that drive is tried first; if it can no longer be opened, the
  // drive's root is opened instead.
  if (last != lastDirectoryOnDrive_.end() && ChangeDirectory(last->second)) return;
  OpenDirectory(root);
}

void FileBrowser::OnDirectoryOpened(QListWidgetItem* item) {
  OpenDirectory(NativeOfData(item->data(Qt::UserRole).toByteArray()));
}

void FileBrowser::OpenDirectory(const NativePath& dir) {
  if (!ChangeDirectory(dir))
    dialogs_.Error(window_, QStringLiteral("无法打开目录：") + ShownNative(dir));
}

bool FileBrowser::ChangeDirectory(const NativePath& dir) {
  const auto listing = fs_.ListDirectory(dir);
  // Listing comes before changing the current directory; on either failure nothing in the browser
  // changes.
  if (!listing || !fs_.SetCurrentDirectory(dir)) return false;
  // Cleared only when the directory changes, so Refresh and a new mask keep the kept names.
  if (dir != directory_) shownHidden_.clear();
  // Set before the lists are built, because RebuildDirectoryList reads directory_.
  directory_ = dir;
  fileList_.SetEntries(BuildFileList(*listing, dir, mask_.toStdString(), shownHidden_));
  RebuildDirectoryList(*listing);
  if (!drives_.empty()) {
    // Keeps the drive box in step and remembers this directory for its drive.
    const std::size_t drive = DriveOfDirectory(drives_, dir);
    c_.drives->setCurrentIndex(static_cast<int>(drive));
    lastDirectoryOnDrive_[drives_[drive]] = dir;
  }
  return true;
}

void FileBrowser::RebuildDirectoryList(const std::vector<DirEntry>& listing) {
  const QIcon& folder = EntryIcon(true);
  QListWidget* list = c_.directories;
  // Updates are paused so the list is not repainted for every added item.
  list->setUpdatesEnabled(false);
  list->clear();

  int depth = 0;
  QListWidgetItem* current = nullptr;
  // From the root down to directory_, each row indented two spaces deeper; the last one is the
  // current directory and is set bold.
  for (const NativePath& d : DirectoryChain(directory_)) {
    const QString name = ShownNative(DirectoryShownName(d));
    auto* item = new QListWidgetItem(folder, QString(depth * 2, u' ') + name, list);
    item->setData(Qt::UserRole, NativeData(d));
    item->setData(Qt::UserRole + 1, name);
    current = item;
    ++depth;
  }
  if (current) {
    QFont f = current->font();
    f.setBold(true);
    current->setFont(f);
  }

  std::vector<NativeName> subdirs = VisibleSubdirectories(listing, mask_.toStdString(), shownHidden_);
  // Sorted case-insensitively on the bytes read as UTF-8 text.
  std::sort(subdirs.begin(), subdirs.end(), [](const NativeName& a, const NativeName& b) {
    return QString::fromStdString(a.bytes()).compare(QString::fromStdString(b.bytes()), Qt::CaseInsensitive) < 0;
  });
  for (const NativeName& s : subdirs) {
    auto* item = new QListWidgetItem(folder, QString(depth * 2, u' ') + ShownNative(s), list);
    // The full path's bytes are kept in the row for OnDirectoryOpened.
    item->setData(Qt::UserRole, NativeData(SubdirectoryPath(directory_, s)));
    item->setData(Qt::UserRole + 1, ShownNative(s));
  }
  if (current) list->setCurrentItem(current);
  list->setUpdatesEnabled(true);
}

void FileBrowser::Refresh() {
  // A directory that vanished or became unreadable: show the nearest
  // ancestor that can still be read.
  NativePath dir = directory_;
  // Climbs toward the root: if /a/b has vanished, /a is tried, then /.
  while (!ChangeDirectory(dir)) {
    if (dir.view() == "/") {
      // Even the root cannot be read: the file list is emptied, while directory_ and the directory
      // list stay as they were.
      fileList_.SetEntries({});
      return;
    }
    dir = ParentDirectory(dir);
  }
}

void FileBrowser::SetFileMask(const QString& mask) {
  mask_ = mask;
  Refresh();
}

QStringList FileBrowser::MaskHistory() const {
  QStringList out;
  for (int i = 0; i < c_.maskHistory->count(); ++i) out << c_.maskHistory->itemText(i);
  return out;
}

void FileBrowser::Edit2KeyPress(int key) {
  if (key != 13) return;
  const QString t = c_.mask->text();
  // The mask always applies; only the history skips "*.*" and masks it holds.
  SetFileMask(t);
  if (t == QStringLiteral("*.*")) return;
  // Compared case-folded, so "*.TXT" counts as already held when "*.txt" is.
  for (int i = 1; i < c_.maskHistory->count(); ++i)
    if (QString::localeAwareCompare(t.toCaseFolded(), c_.maskHistory->itemText(i).toCaseFolded()) == 0)
      return;
  c_.maskHistory->addItem(t);
}

void FileBrowser::FilterComboBox1Click() { c_.mask->setText(c_.maskHistory->currentText()); }

std::vector<QueueItem> FileBrowser::QueueRows(bool selectedOnly) {
  // Every row is chosen unless only the selection is wanted.
  std::vector<bool> chosen(fileList_.size(), !selectedOnly);
  if (selectedOnly)
    for (const QModelIndex& i : c_.files->selectionModel()->selectedIndexes())
      chosen[static_cast<std::size_t>(i.row())] = true;
  std::vector<QueueItem> rows;
  rows.reserve(static_cast<std::size_t>(std::count(chosen.begin(), chosen.end(), true)));
  // Computed once and shared by every row.
  const QueueDirectory dir = QueueDirectoryOf(directory_);
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (!chosen[i]) continue;
    const FileListEntry e = fileList_.entry(i);
    // Only entries whose text IsRealEntry accepts become queue rows.
    if (IsRealEntry(e.Text())) rows.push_back(MakeQueueItem(fs_, e, dir));
  }
  return rows;
}
