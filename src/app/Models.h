#pragma once
// Table models that the list views show; the data lives in core vectors.

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QIcon>
#include <QTimer>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "queue/Browser.h"
#include "pages/ContentPreview.h"
#include "pages/ListRename.h"
#include "pages/NameRules.h"
#include "verdict/Judge.h"
#include "verdict/Reasons.h"
#include "queue/QueueItem.h"

#include <QTableView>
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

// The queue's view: a report-style list of rows of equal height (no grid,
// no row numbers, whole rows selected, worked by the keys as a list is). A
// table, because it keeps nothing per row where a tree view keeps an item
// for each (40 bytes a row, in a queue of millions).
class QueueView : public QTableView {
  Q_OBJECT
 public:
  explicit QueueView(QWidget* parent = nullptr);
  QHeaderView* header() const { return horizontalHeader(); }
  // The rows on screen and a screenful either side: first row, count.
  std::pair<int, int> RowsNearScreen() const;

 protected:
  // Up, down and the page keys as in a list; Home and End go to the first and
  // last row, left and right scroll sideways.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void changeEvent(QEvent* e) override;

 private:
  void FitRowHeight();
};

// The icon of a folder or a file in the browser's lists, made once for
// both lists (a style reads its images in every size it has to make one).
const QIcon& EntryIcon(bool directory);

QString Shown(const ulmaro::Bytes& gb);       // GB18030 -> shown text
ulmaro::Bytes Typed(const QString& text);     // typed text -> GB18030

// A table over a vector of rows that the core works on directly.
template <typename Row>
class VectorTableModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  std::vector<Row>& rows() { return rows_; }
  const std::vector<Row>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }

  void Append(std::vector<Row> more) {
    if (more.empty()) return;
    Settle();
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
    // Into an empty list the vector itself moves: no second copy at the peak.
    if (rows_.empty())
      rows_ = std::move(more);
    else
      rows_.insert(rows_.end(), std::make_move_iterator(more.begin()),
                   std::make_move_iterator(more.end()));
    endInsertRows();
  }

  void Clear() {
    Settle();
    beginResetModel();
    rows_.clear();
    endResetModel();
  }

  // Removes the rows whose flag is set (rows().size() flags).
  void RemoveRows(const std::vector<bool>& remove) {
    Settle();
    beginResetModel();
    std::vector<Row> kept;
    kept.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (!remove[i]) kept.push_back(std::move(rows_[i]));
    rows_ = std::move(kept);
    endResetModel();
  }

  // Puts the rows in a new order as one layout change: `sort(rows)` orders
  // them and returns the order applied (row i now is the row that was at
  // order[i]). Selections and the current row follow their rows.
  template <typename Sort>
  std::vector<std::size_t> Reorder(Sort&& sort) {
    Settle();
    emit this->layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<std::size_t> order = sort(rows_);
    std::vector<int> now(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) now[order[i]] = static_cast<int>(i);
    const QModelIndexList before = this->persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& p : before) {
      const auto row = static_cast<std::size_t>(p.row());
      after << (row < now.size() ? this->index(now[row], p.column()) : p);
    }
    this->changePersistentIndexList(before, after);
    emit this->layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return order;
  }

  // The rows changed in place (new names, results, order): one signal.
  void RowsChanged() {
    if (!rows_.empty()) emit this->dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }

 protected:
  // Brings the rows up to date before their number or order changes.
  virtual void Settle() {}

  std::vector<Row> rows_;
};

// The rename queue: 原名, 新名, 路径, 结果. The 新名 cell carries the row's
// verdict (a mark, a colour, the reason as tooltip and accessible
// description); the 结果 cell the reason of a failure. All of it is worked
// out in data(), for the rows on screen only.
//
// After a rule rewrote the new names, only the rows on screen are judged at
// once (ulmaro::JudgeRows); the whole queue is judged when the user pauses,
// or as soon as anything reads a verdict of another row or the rows
// themselves (rows()). So no verdict shown or read is ever one of the old
// names.
class QueueModel : public VectorTableModel<ulmaro::QueueItem> {
  Q_OBJECT
 public:
  enum Column { OriginalColumn, NewNameColumn, PathColumn, ResultColumn };
  // The row's ulmaro::RowVerdict as an int (any column).
  static constexpr int VerdictRole = Qt::UserRole + 1;

  explicit QueueModel(ulmaro::FileSystem& fs, QObject* parent = nullptr);
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

  // The rows, every verdict judged.
  ulmaro::RenameQueue& rows();
  const ulmaro::RenameQueue& rows() const;
  // The rows for a rule that rewrites every new name and then calls
  // NamesRewritten; verdicts not yet judged stay so.
  ulmaro::RenameQueue& RowsToRewrite() { return rows_; }
  // A rule rewrote the new names and judged the rows `judging` names (those
  // on screen); the rest is judged later. The view is told.
  void NamesRewritten(const ulmaro::JudgeScope& judging);
  // Judges the rows not judged yet.
  void FinishJudging();
  // How the whole queue is judged (in dependency order when 自动调整顺序 is ticked).
  void SetJudgeOptions(const ulmaro::JudgeOptions& options) { judgeOptions_ = options; }
  // The rows for a run that replaces every verdict with a result: verdicts
  // not judged yet are left so.
  ulmaro::RenameQueue& RowsForRun();

 protected:
  void Settle() override { FinishJudging(); }

 private:
  bool Judged(int row) const {
    return !pending_ || (row >= judgedFirst_ && row < judgedFirst_ + judgedCount_);
  }
  QVariant NewNameData(const ulmaro::QueueItem& r, int role) const;
  QVariant ResultData(const ulmaro::QueueItem& r, int role) const;
  ulmaro::FileSystem& fs_;
  ulmaro::JudgeOptions judgeOptions_;
  // Rows outside [judgedFirst_, + judgedCount_) hold the verdicts of older names.
  bool pending_ = false;
  int judgedFirst_ = 0, judgedCount_ = 0;
  QTimer* idle_;
  // Marks drawn once per kind (failing, warning) and palette (light, dark).
  mutable QIcon marks_[2][2];
};


// The entries of the file list box.
class FileListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit FileListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  std::size_t size() const { return ends_.size(); }
  ulmaro::FileListEntry entry(std::size_t i) const;
  // Entry i's name on disk, and whether it is a directory.
  std::string_view NameAt(std::size_t i) const;
  bool IsDirectory(std::size_t i) const { return (ends_[i] & kDirectory) != 0; }
  void SetEntries(std::vector<ulmaro::FileListEntry> entries);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:

  // Packed, as a listing of a million entries is shown whole: the names on
  // disk back to back, and per entry one word, the end of its name shifted
  // past two flags (kDirectory, kDecodable).
  static constexpr std::uint64_t kDirectory = 1, kDecodable = 2, kFlagBits = 2;
  std::string names_;
  std::vector<std::uint64_t> ends_;
};

// A string list (old or new strings): one editable caption per row.
class StringListModel : public VectorTableModel<ulmaro::Bytes> {
  Q_OBJECT
 public:
  StringListModel(const QString& header, QObject* parent = nullptr)
      : VectorTableModel(parent), header_(header) {}
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

 private:
  QString header_;
};
