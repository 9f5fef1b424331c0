#pragma once
// Table models that the list views show; the data lives in core vectors.

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QFileIconProvider>
#include <QIcon>

#include <vector>

#include "queue/Browser.h"
#include "queue/QueueItem.h"

#include <QTreeView>

// A report-style list view for long lists: a change of many rows repaints
// the viewport once instead of measuring every changed row.
class ListReportView : public QTreeView {
  Q_OBJECT
 public:
  using QTreeView::QTreeView;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
};

QString Shown(const ulmaro::Bytes& gb);       // GB18030 -> shown text
ulmaro::Bytes Typed(const QString& text);     // typed text -> GB18030

// The rename queue: 原名, 新名, 路径, 结果.
class QueueModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit QueueModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  ulmaro::RenameQueue& rows() { return rows_; }
  const ulmaro::RenameQueue& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

  void Append(std::vector<ulmaro::QueueItem> items);
  void Clear();
  // Removes the rows whose flag is set (rows.size() flags).
  void RemoveRows(const std::vector<bool>& remove);
  // The rows' fields changed in place (new names, results, order).
  void RowsChanged();

 private:
  ulmaro::RenameQueue rows_;
};

// The entries of the file list box.
class FileListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit FileListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  const std::vector<ulmaro::FileListEntry>& entries() const { return entries_; }
  void SetEntries(std::vector<ulmaro::FileListEntry> entries);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<ulmaro::FileListEntry> entries_;
  QFileIconProvider icons_;
  mutable QIcon folder_, file_;
};

// A string list (old or new strings): one editable caption per row.
class StringListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  StringListModel(const QString& header, QObject* parent = nullptr)
      : QAbstractTableModel(parent), header_(header) {}
  std::vector<ulmaro::Bytes>& rows() { return rows_; }
  void Append(std::vector<ulmaro::Bytes> captions);
  void Clear();
  void RemoveRows(const std::vector<bool>& remove);
  void RowsChanged();
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

 private:
  QString header_;
  std::vector<ulmaro::Bytes> rows_;
};
