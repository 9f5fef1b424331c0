#pragma once
// The browser of the main window: drive box, directory list, mask edit with
// its history, and the file list, with the directory and mask they show.
// The form builds the controls; the browser wires and fills them.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "queue/QueueItem.h"

class Dialogs;
class FileListModel;
class QAbstractItemView;
class QKeyEvent;
class QComboBox;
class QLineEdit;
class QListView;
class QListWidget;
class QListWidgetItem;
class QWidget;

class FileBrowser : public QObject {
  Q_OBJECT
 public:
  struct Controls {
    QComboBox* drives;         // DriveComboBox1
    QListWidget* directories;  // DirectoryListBox1
    QLineEdit* mask;           // Edit2
    QComboBox* maskHistory;    // FilterComboBox1
    QListView* files;          // FileListBox1
  };
  // `window` parents the error box.
  FileBrowser(ulmaro::FileSystem& fs, Dialogs& dialogs, QWidget* window, const Controls& controls,
              FileListModel& fileList);

  const ulmaro::NativePath& Directory() const { return directory_; }
  // Shows `dir` in the directory and file lists and makes it current.
  bool ChangeDirectory(const ulmaro::NativePath& dir);
  // Reads the current directory again, or its nearest readable ancestor.
  void Refresh();
  void SetFileMask(const QString& mask);
  QString FileMask() const { return mask_; }
  QStringList MaskHistory() const;

  // The queue rows of the real entries of the file list: all of them, or
  // the selected ones, in list order.
  std::vector<ulmaro::QueueItem> QueueRows(bool selectedOnly);

  // Keeps `name`, which the program just gave an entry of directory `dir`,
  // in the lists although it starts with a dot, until the directory changes.
  void KeepShown(const ulmaro::NativePath& dir, const ulmaro::NativeName& name);

  // Handlers of the mask edit and its history.
  void Edit2KeyPress(int key);
  void FilterComboBox1Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FillDrives();
  void OnDriveChosen(int index);
  void OnDirectoryOpened(QListWidgetItem* item);
  // Shows `dir`, or says in the error box that it cannot be opened.
  void OpenDirectory(const ulmaro::NativePath& dir);
  void RebuildDirectoryList(const std::vector<ulmaro::DirEntry>& listing);
  // Typing a name in a list moves to the first entry that starts with it.
  bool SearchByName(QAbstractItemView* view, const QKeyEvent* key);
  QString NameAt(QAbstractItemView* view, int row) const;

  ulmaro::FileSystem& fs_;
  Dialogs& dialogs_;
  QWidget* window_;
  Controls c_;
  FileListModel& fileList_;
  std::vector<ulmaro::NativePath> drives_;  // roots, as the drive box lists them
  ulmaro::NativePath directory_;
  QString mask_ = QStringLiteral("*.*");
  std::map<ulmaro::NativePath, ulmaro::NativePath> lastDirectoryOnDrive_;
  std::set<ulmaro::NativeName> shownHidden_;  // in directory_
  QString search_;                     // the name typed so far
  QAbstractItemView* searchView_ = nullptr;
  QElapsedTimer searchTyped_;
};
