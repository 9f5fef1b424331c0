/*
 * Implements the views and models behind the rename queue, the file list and the string lists.
 * QueueView measures one fixed row height from the style, pages by that height, and reports
 * through RowsNearScreen the band of rows around the screen that a caller can judge first.
 * QueueModel keeps `pending_` with a judged window [judgedFirst_, judgedFirst_ + judgedCount_):
 * NamesRewritten stores the verdicts of that window and starts a 150 ms single-shot timer, and
 * FinishJudging judges the whole queue when the timer fires, when data() reads a verdict outside
 * the window, when rows() is called, or when Settle runs before an append, clear, removal or
 * reorder. FileListModel packs every name into one string with one end-offset-and-flags word per
 * entry. StringListModel shows and takes its GB18030 rows through Shown and Typed.
 */
#include "app/Models.h"

#include <QFileIconProvider>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>

#include "app/NativeText.h"
#include "pages/ContentPreview.h"
#include "pages/ListRename.h"
#include "pages/NameRules.h"
#include "verdict/Judge.h"
#include "verdict/Reasons.h"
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

QueueView::QueueView(QWidget* parent) : QTableView(parent) {
  setShowGrid(false);
  setWordWrap(false);
  setTabKeyNavigation(false);  // Tab leaves the list
  setCornerButtonEnabled(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  QHeaderView* rows = verticalHeader();
  rows->hide();
  // Fixed sections give every row the default size that FitRowHeight sets. The minimum of 1 keeps
  // the header's own minimum from raising a small measured height.
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setMinimumSectionSize(1);
  // The column headers of a list: left-aligned, movable, not buttons.
  QHeaderView* columns = horizontalHeader();
  columns->setHighlightSections(false);
  columns->setSectionsClickable(false);
  columns->setSectionsMovable(true);
  columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Called last, so that the measurement sees the settings made above.
  FitRowHeight();
}

// Builds the view-item option a delegate would get, with sample text "Xg" that reaches both above
// and below the line, and asks the style for the cell's size. Only the height is used, and it is
// never below 1.
void QueueView::FitRowHeight() {
  // The height a line of text takes in a cell, as the delegate measures it.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.features |= QStyleOptionViewItem::HasDisplay;
  option.text = QStringLiteral("Xg");
  const QSize size = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
  verticalHeader()->setDefaultSectionSize(std::max(1, size.height()));
}

void QueueView::changeEvent(QEvent* e) {
  QTableView::changeEvent(e);
  // Font and style changes alter that height, so the row height is measured again once the base
  // handler has applied them.
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) FitRowHeight();
}

QModelIndex QueueView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex current = currentIndex();
  const int rows = model() ? model()->rowCount(rootIndex()) : 0;
  switch (action) {
    case MoveHome:
    case MoveEnd:
      // With no rows Home and End return an invalid index. Otherwise they keep the current column,
      // or use column 0 when nothing is current.
      if (rows == 0) return {};
      return model()->index(action == MoveHome ? 0 : rows - 1, current.isValid() ? current.column() : 0,
                            rootIndex());
    case MovePageUp:
    case MovePageDown: {
      // The row a viewport's height away from the current row, as a list
      // view pages: counted from the top row, in rows begun.
      if (!current.isValid() || rows == 0) break;
      // Example: rows 20 px high, top row 100, current row 105, viewport 400 px. PageDown gives y
      // = 100 + 400 = 500 and row 125. PageUp gives y = -300 and row 100 - 15 = 85. A negative y
      // is divided rounding away from zero, so y = -310 gives -16 and row 84; a partly covered row
      // counts as begun.
      const int height = std::max(1, verticalHeader()->defaultSectionSize());
      const int top = verticalScrollBar()->value();
      const int y = (current.row() - top) * height +
                    (action == MovePageUp ? -viewport()->height() : viewport()->height());
      int row = top + (y >= 0 ? y / height : -((-y + height - 1) / height));
      // A target beyond either end lands on the first or the last row, so paging from near an edge
      // still moves.
      if (row < 0 || row >= rows) row = action == MovePageUp ? 0 : rows - 1;
      return model()->index(row, current.column(), rootIndex());
    }
    case MoveLeft:
    case MoveRight: {
      QScrollBar* bar = horizontalScrollBar();
      // The current index is returned unchanged, so left and right never change the current
      // column; they only scroll by one step.
      bar->setValue(bar->value() + (action == MoveLeft ? -bar->singleStep() : bar->singleStep()));
      return current;
    }
    default: break;
  }
  // Up, down and every other action keep QTableView's behaviour.
  return QTableView::moveCursor(action, modifiers);
}

std::pair<int, int> QueueView::RowsNearScreen() const {
  const int rows = model() ? model()->rowCount(rootIndex()) : 0;
  if (rows == 0) return {0, 0};
  // rowAt gives -1 where no row is, for instance before layout, and the clamp turns that into row
  // 0.
  const int top = std::max(0, rowAt(0));
  const int last = rowAt(viewport()->height() - 1);
  // Below the last row the view is empty; a view not laid out yet shows
  // what fits its height.
  const int height = std::max(1, verticalHeader()->defaultSectionSize());
  // If the viewport's bottom is past the last row, the estimate is clamped to rows - 1.
  const int bottom = last >= 0 ? last : std::min(rows - 1, top + viewport()->height() / height);
  const int page = bottom - top + 1;
  const int first = std::max(0, top - page);
  // Example: 1000 rows with rows 100 to 119 visible give a page of 20 and the range 80 to 139
  // (first 80, count 60). With only 130 rows the end is clamped to row 129 and the count is 50.
  return {first, std::min(rows, bottom + page + 1) - first};
}

QueueModel::QueueModel(FileSystem& fs, QObject* parent)
    : VectorTableModel(parent), fs_(fs), idle_(new QTimer(this)) {
  // A pause in typing: the rest of the queue is judged.
  idle_->setSingleShot(true);
  // Each NamesRewritten restarts this single-shot timer, so steady typing keeps postponing the
  // whole-queue judging until 150 ms pass without a rewrite.
  idle_->setInterval(150);
  connect(idle_, &QTimer::timeout, this, [this] {
    // Judges only if rows still wait, then tells the views that every row changed, since any
    // verdict may differ.
    if (!pending_) return;
    FinishJudging();
    RowsChanged();
  });
}

RenameQueue& QueueModel::rows() {
  FinishJudging();
  return rows_;
}

const RenameQueue& QueueModel::rows() const {
  // Judging writes verdicts, so the const accessor casts const away to finish it. Callers always
  // get fully judged rows.
  const_cast<QueueModel*>(this)->FinishJudging();
  return rows_;
}

void QueueModel::FinishJudging() {
  if (!pending_) return;
  // The flag is cleared and the timer stopped before judging, so a later timeout or a second call
  // does no work. No view is notified here; the callers emit or reset as needed.
  pending_ = false;
  idle_->stop();
  JudgeQueue(rows_, fs_, judgeOptions_);
}

RenameQueue& QueueModel::RowsForRun() {
  // Drops the waiting state without judging. Rows outside the window keep verdicts of older names,
  // and the run replaces those verdicts with results.
  pending_ = false;
  idle_->stop();
  return rows_;
}

void QueueModel::NamesRewritten(const JudgeScope& judging) {
  pending_ = false;
  idle_->stop();
  const auto& some = judging.verdicts;
  if (some) {
    // The start is clamped to the queue's size. The copy below requires that `first` plus the
    // number of verdicts fits in the queue. Example: 10000 rows, first 200, 40 verdicts: rows 200
    // to 239 are judged, `pending_` becomes true and the timer starts.
    judgedFirst_ = static_cast<int>(std::min(judging.first, rows_.size()));
    judgedCount_ = static_cast<int>(some->size());
    for (std::size_t i = 0; i < some->size(); ++i)
      rows_[static_cast<std::size_t>(judgedFirst_) + i].Verdict = (*some)[i];
    // A short queue is on screen whole: judged already.
    pending_ = some->size() < rows_.size();
    if (pending_) idle_->start();
  } else {
    // Without verdicts for a window, the whole queue is judged at once and nothing is left
    // pending.
    JudgeQueue(rows_, fs_, judgeOptions_);
  }
  RowsChanged();
}

namespace {

QIcon MakeEntryIcon(bool directory) {
  // Without an icon theme the style falls back to its own images, which it
  // reads in every size up to 128 pixels; the same images in the sizes a
  // list shows are read in a fraction of the time.
  if (QIcon::themeName().isEmpty()) {
    QIcon icon;
    for (const int size : {16, 32}) {
      const QString file = QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                               .arg(directory ? QStringLiteral("dirclosed") : QStringLiteral("file"))
                               .arg(size);
      QPixmap pixmap;
      // A size whose image fails to load is skipped. If neither loads, the icon stays null and the
      // file-icon provider's icon is used, as it is whenever a theme is set.
      if (pixmap.load(file, "PNG")) icon.addPixmap(pixmap);
    }
    if (!icon.isNull()) return icon;
  }
  return QFileIconProvider().icon(directory ? QFileIconProvider::Folder : QFileIconProvider::File);
}

}  // namespace

const QIcon& EntryIcon(bool directory) {
  // Both icons are built on the first call, whichever kind is asked for, and are then shared by
  // every later caller.
  static const QIcon folder = MakeEntryIcon(true);
  static const QIcon file = MakeEntryIcon(false);
  return directory ? folder : file;
}

// Lossy in both directions: bytes that do not decode show as replacement marks, and typed
// characters outside GB18030 are lost, so a shown name turned back with Typed may differ from the
// original bytes.
QString Shown(const Bytes& gb) { return QString::fromStdString(GbToUtf8Lossy(gb)); }

Bytes Typed(const QString& text) { return Utf8ToGbLossy(text.toStdString()); }

// The table is flat: four columns at the root and none under any valid index.
int QueueModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

namespace {

enum MarkKind { kFailing, kWarning };

// Dark palettes (Fusion dark, desktop dark themes) have a dark base; the
// marks and their texts take lighter tones there, so that both keep their
// contrast against the cell.
bool DarkPalette() { return QGuiApplication::palette().color(QPalette::Base).lightness() < 128; }

QColor MarkColor(MarkKind kind, bool dark) {
  // Text colours for a marked cell; each kind has a lighter variant for a dark palette.
  if (kind == kFailing) return dark ? QColor(0xFF, 0x8A, 0x80) : QColor(0xB3, 0x26, 0x1E);
  return dark ? QColor(0xFF, 0xCC, 0x66) : QColor(0x8A, 0x53, 0x00);
}

// A failing row: a disc with a cross. A warning: a triangle with "!".
QPixmap DrawMark(MarkKind kind, bool dark, int size) {
  // Every coordinate is a fraction of `size`, so the 16 and 32 px pixmaps share one shape. The
  // stroke is s/8 wide: 2 px at 16, 4 px at 32.
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  const QColor fill = kind == kFailing ? MarkColor(kFailing, dark)
                                       : (dark ? QColor(0xFF, 0xC2, 0x47) : QColor(0xE0, 0x8A, 0x00));
  const QColor glyph = dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(Qt::white);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  // The warning's stroke is always the dark colour on its amber fill; a failing cross uses the
  // palette's glyph colour.
  QPen line(kind == kWarning ? QColor(0x1E, 0x1E, 0x1E) : glyph, s / 8, Qt::SolidLine, Qt::RoundCap);
  if (kind == kFailing) {
    p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
    p.setPen(line);
    p.drawLine(QPointF(s * 0.34, s * 0.34), QPointF(s * 0.66, s * 0.66));
    p.drawLine(QPointF(s * 0.66, s * 0.34), QPointF(s * 0.34, s * 0.66));
  } else {
    QPainterPath triangle;
    triangle.moveTo(s * 0.5, s * 0.06);
    triangle.lineTo(s * 0.96, s * 0.92);
    triangle.lineTo(s * 0.04, s * 0.92);
    triangle.closeSubpath();
    // A light palette gets a dark rim, as amber alone is faint on white.
    if (!dark) p.setPen(QPen(QColor(0x7A, 0x4A, 0x00), s / 16));
    p.drawPath(triangle);
    p.setPen(line);
    p.drawLine(QPointF(s * 0.5, s * 0.36), QPointF(s * 0.5, s * 0.62));
    // With the round-capped s/8 pen, the point is drawn as a dot the width of the stroke.
    p.drawPoint(QPointF(s * 0.5, s * 0.78));
  }
  return pm;
}

}  // namespace

QVariant QueueModel::data(const QModelIndex& index, int role) const {
  // A row past the end gives an empty value instead of reading outside `rows_`.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const QueueItem& r = rows_[static_cast<std::size_t>(index.row())];
  // A verdict not judged yet: the whole queue is judged first.
  const bool verdictRole = role == VerdictRole || (index.column() == NewNameColumn && role != Qt::DisplayRole);
  // Reading an unjudged row judges the whole queue at once. No dataChanged is sent from here; the
  // timer's handler or a later RowsChanged updates the other rows' cells.
  if (verdictRole && !Judged(index.row())) const_cast<QueueModel*>(this)->FinishJudging();
  if (role == VerdictRole) return static_cast<int>(r.Verdict);
  switch (index.column()) {
    case OriginalColumn:
      if (role == Qt::DisplayRole) return Shown(r.OriginalName);
      // The full name: the column may show it shortened.
      if (role == Qt::ToolTipRole)
        return Shown(r.Path == "/" ? r.Path + r.OriginalName : r.Path + "/" + r.OriginalName);
      return {};
    case NewNameColumn: return NewNameData(r, role);
    case PathColumn:
      return role == Qt::DisplayRole || role == Qt::ToolTipRole ? Shown(r.Path) : QVariant();
    case ResultColumn: return ResultData(r, role);
  }
  return {};
}

QVariant QueueModel::NewNameData(const QueueItem& r, int role) const {
  // A row waiting for its file's information shows that, never a name.
  if (r.Note == RowNote::Pending) {
    switch (role) {
      case Qt::DisplayRole: return QStringLiteral("正在读取…");
      case Qt::ForegroundRole: return QGuiApplication::palette().color(QPalette::PlaceholderText);
      case Qt::ToolTipRole:
      case Qt::AccessibleDescriptionRole: return Shown(VerdictReason(RowVerdict::Pending));
    }
    return {};
  }
  // The display text is the new name for every verdict, so it never needs a verdict judged.
  if (role == Qt::DisplayRole) return Shown(r.NewName);
  const bool failing = IsFailing(r.Verdict);
  if (IsInfo(r.Verdict)) {  // no mark: the row runs as shown; its tooltip says how
    if (role == Qt::ToolTipRole) return Shown(r.NewName) + QLatin1Char('\n') + Shown(VerdictReason(r.Verdict));
    if (role == Qt::AccessibleDescriptionRole) return Shown(VerdictReason(r.Verdict));
    return {};
  }
  if (!failing && !IsWarning(r.Verdict))
    return role == Qt::ToolTipRole ? Shown(r.NewName) : QVariant();
  const MarkKind kind = failing ? kFailing : kWarning;
  switch (role) {
    case Qt::ToolTipRole:
      return Shown(r.NewName) + QLatin1Char('\n') + Shown(VerdictReason(r));
    case Qt::AccessibleDescriptionRole: return Shown(VerdictReason(r));
    case Qt::ForegroundRole: return MarkColor(kind, DarkPalette());
    case Qt::DecorationRole: {
      const bool dark = DarkPalette();
      // Icons are cached lazily in the mutable `marks_`, one per kind and palette. After a palette
      // switch the other entry is filled, so both can coexist.
      QIcon& icon = marks_[kind][dark];
      if (icon.isNull()) {
        icon.addPixmap(DrawMark(kind, dark, 16));
        icon.addPixmap(DrawMark(kind, dark, 32));
      }
      return icon;
    }
  }
  return {};
}

QVariant QueueModel::ResultData(const QueueItem& r, int role) const {
  // Only a failed row carries a reason; its tooltip and accessible description show the failure
  // reason instead of the result text.
  const bool failed = r.Result == RowResult::Failed;
  switch (role) {
    case Qt::DisplayRole: return Shown(ResultText(r.Result));
    case Qt::ToolTipRole:
      return failed ? Shown(RenameReason(r.Failure)) : Shown(ResultText(r.Result));
    case Qt::AccessibleDescriptionRole:
      return failed ? Shown(RenameReason(r.Failure)) : QVariant();
  }
  return {};
}

QVariant QueueModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* names[] = {"原名", "新名", "路径", "结果"};
  // Only horizontal display headers exist; a section outside 0 to 3 gives an empty value.
  return section >= 0 && section < 4 ? QString::fromUtf8(names[section]) : QVariant();
}

void FileListModel::SetEntries(std::vector<FileListEntry> entries) {
  std::size_t bytes = 0;
  // A first pass sums the name sizes so `names` is allocated once.
  for (const FileListEntry& e : entries) bytes += e.diskName.size();
  std::string names;
  std::vector<std::uint64_t> ends;
  names.reserve(bytes);
  ends.reserve(entries.size());
  for (const FileListEntry& e : entries) {
    names.append(e.diskName.view());
    // Each word holds the end offset shifted past the two flag bits. Example: "ab" (a directory)
    // and then "cde" (decodable) give ends 2<<2|1 = 9 and 5<<2|2 = 22.
    ends.push_back(std::uint64_t{names.size()} << kFlagBits | (e.isDirectory ? kDirectory : 0) |
                   (e.decodable ? kDecodable : 0));
  }
  // Frees the unpacked entries as soon as they are packed.
  entries = {};
  beginResetModel();
  // Both members are replaced inside the reset, so views never see names and ends out of step.
  names_ = std::move(names);
  ends_ = std::move(ends);
  endResetModel();
}

std::string_view FileListModel::NameAt(std::size_t i) const {
  // The start of entry i is the end of entry i - 1. With the ends 9 and 22 above, entry 1 spans
  // bytes 2 to 5, "cde". Requires i < size().
  const std::size_t begin = i == 0 ? 0 : ends_[i - 1] >> kFlagBits;
  return std::string_view(names_).substr(begin, (ends_[i] >> kFlagBits) - begin);
}

FileListEntry FileListModel::entry(std::size_t i) const {
  FileListEntry e;
  e.diskName = NativeName(NameAt(i));
  e.isDirectory = (ends_[i] & kDirectory) != 0;
  e.decodable = (ends_[i] & kDecodable) != 0;
  return e;
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ends_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto i = static_cast<std::size_t>(index.row());
  if (role == Qt::DisplayRole) {
    // As FileListEntry::Text: a directory in brackets.
    const QString name = ShownNative(NativeView(NameAt(i)));
    // ShownNative decodes a name that is not UTF-8 as GBK, so such names show readably; the bytes
    // stay in `names_`.
    return IsDirectory(i) ? QLatin1Char('[') + name + QLatin1Char(']') : name;
  }
  if (role == Qt::DecorationRole) return EntryIcon(IsDirectory(i));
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
  // Only EditRole is taken. The typed text is stored as GB18030 and may lose characters that
  // encoding lacks, and only the edited cell is reported changed.
  rows_[static_cast<std::size_t>(index.row())] = Typed(value.toString());
  emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags StringListModel::flags(const QModelIndex& index) const {
  // Every cell is editable in addition to the base flags.
  return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant StringListModel::headerData(int section, Qt::Orientation o, int role) const {
  // Only horizontal section 0 has a caption, the one given at construction.
  if (o == Qt::Horizontal && role == Qt::DisplayRole && section == 0) return header_;
  return {};
}
