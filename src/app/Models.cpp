#include "app/Models.h"

#include "queue/Preview.h"
#include "text/Codec.h"

using namespace ulmaro;

void ListReportView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
  // Qt measures each row of the range; past a screenful that is wasted work.
  if (bottomRight.row() - topLeft.row() > 512 && state() != EditingState) {
    viewport()->update();
    return;
  }
  QTreeView::dataChanged(topLeft, bottomRight, roles);
}

QString Shown(const Bytes& gb) { return QString::fromStdString(GbToUtf8Lossy(gb)); }

Bytes Typed(const QString& text) { return Utf8ToGbLossy(text.toStdString()); }

int QueueModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant QueueModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const QueueItem& r = rows_[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case 0: return Shown(r.OriginalName);
    case 1: return Shown(r.NewName);
    case 2: return Shown(r.Path);
    case 3: return Shown(ResultText(r.Result));
  }
  return {};
}

QVariant QueueModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* names[] = {"原名", "新名", "路径", "结果"};
  return section >= 0 && section < 4 ? QString::fromUtf8(names[section]) : QVariant();
}

void FileListModel::SetEntries(std::vector<FileListEntry> entries) {
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const FileListEntry& e = entries_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) return Shown(e.text);
  if (role == Qt::DecorationRole) {
    QIcon& icon = e.isDirectory ? folder_ : file_;
    if (icon.isNull())
      icon = icons_.icon(e.isDirectory ? QFileIconProvider::Folder : QFileIconProvider::File);
    return icon;
  }
  return {};
}

int StringListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 1;
}

QVariant StringListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    return Shown(rows_[static_cast<std::size_t>(index.row())]);
  return {};
}

bool StringListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  rows_[static_cast<std::size_t>(index.row())] = Typed(value.toString());
  emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags StringListModel::flags(const QModelIndex& index) const {
  return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant StringListModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::DisplayRole && section == 0) return header_;
  return {};
}
