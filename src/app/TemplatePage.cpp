/*
 * Builds the information-naming page: a pattern edit with counter and fallback controls on the
 * left, and on the right a field list whose entries are inserted at the cursor. Every change of a
 * control calls Preview. Preview names the queue and judges only the rows near the screen, hands
 * the files the pattern needs to the MediaReader, and reports the outcome in the status line. The
 * reader's callback posts to the window's thread, where the single-shot refresh_ timer gathers
 * batches into calls to BatchRead. BatchRead renames only the rows near the screen until the last
 * file is read, and then a full Preview runs. RunClick waits in a local event loop until nothing
 * is left to read, then names every row and hands over to host_.run.
 */
#include "app/TemplatePage.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

#include "app/Widgets.h"

using namespace ulmaro;

namespace {

// Each entry pairs the name shown in the field list with the text put into the pattern; both are
// UTF-8 and go through QString::fromUtf8.
struct FieldChoice {
  const char* name;
  const char* inserted;  // what 插入字段 puts at the cursor
};
// In the order a name is usually built: the name's own parts, then times,
// then what photos, videos and music hold.
constexpr FieldChoice kFieldChoices[] = {
    {"原名", "{原名}"},
    {"扩展名", "{扩展名}"},
    {"目录名", "{目录名}"},
    {"序号", "{序号}"},
    {"修改时间", "{修改时间:YYYYMMDD_hhmmss}"},
    {"创建时间", "{创建时间:YYYYMMDD_hhmmss}"},
    {"拍摄时间", "{拍摄时间:YYYYMMDD_hhmmss}"},
    {"相机", "{相机}"},
    {"宽度", "{宽度}"},
    {"高度", "{高度}"},
    {"时长", "{时长}"},
    {"标题", "{标题}"},
    {"艺术家", "{艺术家}"},
    {"专辑", "{专辑}"},
    {"音轨", "{音轨}"},
    {"年份", "{年份}"},
};

// True when any row still waits for its file's information. When none does, BatchRead takes the
// queue as named by another rule and stops reading.
bool AnyPending(const RenameQueue& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const QueueItem& r) { return r.Note == RowNote::Pending; });
}

}  // namespace

// refresh_ is created in the initializer list, before reader_'s callback can touch it, and reader_
// exists before the scroll and reset handlers below call it.
TemplatePage::TemplatePage(QueueModel& queue, QueueView& view, FileSystem& fs, Host host, QWidget* parent)
    : QWidget(parent), queue_(queue), view_(view), fs_(fs), host_(std::move(host)), refresh_(new QTimer(this)) {
  setObjectName(QStringLiteral("TemplatePage"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(4);

  auto* panel = new QGroupBox(QStringLiteral("命名样式"), this);
  panel->setObjectName(QStringLiteral("TemplateGroup"));
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);

  PatternEdit = new QLineEdit(panel);
  PatternEdit->setObjectName(QStringLiteral("PatternEdit"));
  PatternEdit->setAccessibleName(QStringLiteral("命名样式"));
  PatternEdit->setPlaceholderText(QStringLiteral("例如 {拍摄时间:YYYYMMDD_hhmmss}_{序号:3}"));
  PatternEdit->setClearButtonEnabled(true);
  grid->addWidget(PatternEdit, 0, 0, 1, 6);

  Explanation = new QLabel(panel);
  Explanation->setObjectName(QStringLiteral("TemplateExplanation"));
  Explanation->setWordWrap(true);
  Explanation->setTextFormat(Qt::PlainText);
  Explanation->setText(QStringLiteral(
      "用 {字段} 取文件的信息，文件保留原扩展名。时间可带格式，如 {拍摄时间:YYYY年MM月DD日}"
      "（YYYY MM DD hh mm ss）；数字可带位数，如 {序号:3}。花括号本身写作 {{ 和 }}。"));
  SetTextStyle(Explanation, QColor(QStringLiteral("#800000")));
  grid->addWidget(Explanation, 1, 0, 1, 6);

  // Builds a label and a SpinEdit in grid row 2, at column and column + 1. The label's text
  // becomes the edit's accessible name, and the buddy link lets the label's shortcut focus the
  // edit.
  const auto spin = [&](const char* name, const char* label, int min, int max, int value, int column) {
    auto* l = new QLabel(QString::fromUtf8(label), panel);
    auto* s = new SpinEdit(min, max, value, panel);
    s->setObjectName(QString::fromLatin1(name));
    s->setAccessibleName(l->text());
    l->setBuddy(s);
    grid->addWidget(l, 2, column);
    grid->addWidget(s, 2, column + 1);
    return s;
  };
  // Start may be 0 to 999999, step 1 to 999999 and width 1 to 64, and each begins at 1.
  CounterStart = spin("CounterStart", "序号开始于", 0, 999999, 1, 0);
  CounterStep = spin("CounterStep", "增量", 1, 999999, 1, 2);
  CounterWidth = spin("CounterWidth", "位数", 1, 64, 1, 4);

  FallbackCheck = new QCheckBox(QStringLiteral("无拍摄时间时用修改时间"), panel);
  FallbackCheck->setObjectName(QStringLiteral("FallbackCheck"));
  FallbackCheck->setAccessibleName(FallbackCheck->text());
  RunButton = new QPushButton(QStringLiteral("执行"), panel);
  RunButton->setObjectName(QStringLiteral("TemplateRun"));
  RunButton->setAccessibleName(QStringLiteral("执行信息改名"));
  RunButton->setAutoDefault(false);
  auto* last = new QHBoxLayout;
  last->addWidget(FallbackCheck);
  last->addStretch(1);
  last->addWidget(RunButton);
  grid->addLayout(last, 3, 0, 1, 6);
  // Row 4 is empty and takes the spare height. Columns 1, 3 and 5 hold the spin edits and share
  // the spare width.
  grid->setRowStretch(4, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  grid->setColumnStretch(5, 1);
  row->addWidget(panel, 1);

  auto* fields = new QGroupBox(QStringLiteral("字段"), this);
  fields->setObjectName(QStringLiteral("FieldGroup"));
  auto* fieldColumn = new QVBoxLayout(fields);
  fieldColumn->setContentsMargins(6, 4, 6, 4);
  fieldColumn->setSpacing(3);
  FieldList = new QListWidget(fields);
  FieldList->setObjectName(QStringLiteral("FieldList"));
  FieldList->setAccessibleName(QStringLiteral("字段"));
  FieldList->setToolTip(QStringLiteral("双击在光标处插入字段"));
  // Short names side by side: all sixteen in sight without scrolling.
  FieldList->setViewMode(QListView::ListMode);
  FieldList->setFlow(QListView::LeftToRight);
  FieldList->setWrapping(true);
  FieldList->setResizeMode(QListView::Adjust);
  for (const FieldChoice& f : kFieldChoices) {
    auto* item = new QListWidgetItem(QString::fromUtf8(f.name), FieldList);
    // The inserted text is kept in Qt::UserRole, where InsertField reads it back.
    item->setData(Qt::UserRole, QString::fromUtf8(f.inserted));
    item->setToolTip(QString::fromUtf8(f.inserted));
  }
  int widest = 0;
  for (const FieldChoice& f : kFieldChoices)
    widest = std::max(widest, FieldList->fontMetrics().horizontalAdvance(QString::fromUtf8(f.name)));
  // Room for the item's own margins and focus frame on either side.
  const int cell = widest + FieldList->fontMetrics().averageCharWidth() * 3 + 8;
  FieldList->setGridSize(QSize(cell, FieldList->fontMetrics().height() + 8));
  // Three cells fit side by side, plus the frame on both sides. For example, a widest name of 48
  // px and an average character of 7 px give a cell of 48 + 21 + 8 = 77 px, and a minimum width of
  // 231 px plus twice the frame plus 4.
  FieldList->setMinimumWidth(cell * 3 + 2 * FieldList->frameWidth() + 4);
  // Having a current item from the start lets 插入字段 work before any click in the list.
  FieldList->setCurrentRow(0);
  InsertButton = new QPushButton(QStringLiteral("插入字段"), fields);
  InsertButton->setObjectName(QStringLiteral("InsertField"));
  InsertButton->setAccessibleName(InsertButton->text());
  InsertButton->setAutoDefault(false);
  fieldColumn->addWidget(FieldList, 1);
  fieldColumn->addWidget(InsertButton, 0, Qt::AlignRight);
  row->addWidget(fields);

  // The callback only posts a queued call, so refresh_ and reader_ are touched on the window's
  // thread. start(0) replaces any delay still pending. start(150) is skipped while the timer runs,
  // so a steady flow of batches does not keep pushing the refresh back.
  reader_ = std::make_unique<MediaReader>(cache_, [this] {
    // On the reading thread: the window's thread takes it from here.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The rows in sight and the last batch show at once; the rest
          // comes a few times a second, as naming every row is not free.
          if (PendingInSight() || reader_->Waiting() == 0)
            refresh_->start(0);
          else if (!refresh_->isActive())
            refresh_->start(150);
        },
        Qt::QueuedConnection);
  });
  // Being single-shot, each start gives at most one BatchRead, so several batches arriving within
  // 150 ms end in one.
  refresh_->setSingleShot(true);
  connect(refresh_, &QTimer::timeout, this, &TemplatePage::BatchRead);

  // Every control that changes the names goes through Preview.
  connect(PatternEdit, &QLineEdit::textChanged, this, &TemplatePage::Preview);
  for (SpinEdit* s : {CounterStart, CounterStep, CounterWidth})
    connect(s, &SpinEdit::changed, this, &TemplatePage::Preview);
  connect(FallbackCheck, &QCheckBox::toggled, this, &TemplatePage::Preview);
  connect(FieldList, &QListWidget::itemActivated, this, &TemplatePage::InsertField);
  connect(InsertButton, &QPushButton::clicked, this, &TemplatePage::InsertField);
  connect(RunButton, &QPushButton::clicked, this, &TemplatePage::RunClick);
  // Rows scrolled into sight are read first.
  connect(view_.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (reader_->Waiting() > 0 && !refresh_->isActive()) refresh_->start(0);
  });
  // What was read is kept while the queue lives.
  connect(&queue_, &QAbstractItemModel::modelReset, this, [this] {
    if (queue_.rowCount() != 0) return;
    reader_->Cancel();
    cache_.Clear();
  });
}

// Releases the reader in the body, before any member or child widget is destroyed, because its
// callback captures this and uses refresh_.
TemplatePage::~TemplatePage() { reader_.reset(); }

// Reads the controls at the moment of the call. Preview, BatchRead and RunClick each take a fresh
// copy, so a change made between batches shows in the next one.
TemplateOptions TemplatePage::Options() const {
  TemplateOptions o;
  o.pattern = Typed(PatternEdit->text());
  o.counterStart = CounterStart->value();
  o.counterStep = CounterStep->value();
  o.counterWidth = CounterWidth->value();
  o.takenFallsBackToMtime = FallbackCheck->isChecked();
  return o;
}

std::size_t TemplatePage::Waiting() const { return reader_->Waiting(); }

// Nothing happens without a current item. QLineEdit::insert replaces any selected text, and the
// focus returns to the edit so typing carries on after the field.
void TemplatePage::InsertField() {
  const QListWidgetItem* item = FieldList->currentItem();
  if (!item) return;
  PatternEdit->insert(item->data(Qt::UserRole).toString());
  PatternEdit->setFocus();
}

void TemplatePage::Preview() {
  RenameQueue& rows = queue_.RowsToRewrite();
  // With no rows to name, the reads still waiting are of no use. The status line is left as it
  // was.
  if (rows.empty()) {
    reader_->Cancel();
    return;
  }
  const auto [first, count] = view_.RowsNearScreen();
  JudgeScope judging = JudgeScope::Rows(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
  // TemplateReading::Later leaves the reading of files to the reader. Any requests the callback
  // hands over are for rows near the screen and are all counted as on screen. They reach the
  // reader before the remaining requests in p.toRead are queued with their own on-screen count.
  TemplatePreview p = PreviewTemplate(rows, Options(), cache_, fs_, &judging, TemplateReading::Later,
                                      [this](std::vector<MediaRequest> onScreen, FieldMask fields) {
                                        const std::size_t n = onScreen.size();
                                        reader_->Read(std::move(onScreen), fields, n);
                                      });
  queue_.NamesRewritten(judging);
  reader_->Read(std::move(p.toRead), p.readFields, p.toReadOnScreen);
  // One message is shown at a time, in this order: a pattern error, then files still being read,
  // then rows lacking a needed field. With none of these the status line is cleared.
  if (p.error)
    host_.status(QStringLiteral("命名样式有误（第 %1 个字符处）：%2").arg(p.error->position).arg(Shown(p.error->message)));
  else if (p.pending > 0)
    host_.status(QStringLiteral("正在读取文件信息，还有 %1 项…").arg(p.pending));
  else if (p.missing > 0)
    host_.status(QStringLiteral("%1 项缺少所需的信息，不会改名").arg(p.missing));
  else
    host_.status(QString());
}

// rowAt gives -1 where there is no row. The top is clamped to 0. A viewport taller than the rows
// makes bottom -1, which becomes the last row: with 5 rows and room for 8, rows 0 to 4 are
// checked.
bool TemplatePage::PendingInSight() const {
  const RenameQueue& rows = queue_.RowsToRewrite();
  const int top = std::max(0, view_.rowAt(0));
  int bottom = view_.rowAt(view_.viewport()->height() - 1);
  if (bottom < 0) bottom = static_cast<int>(rows.size()) - 1;
  for (int i = top; i <= bottom && i < static_cast<int>(rows.size()); ++i)
    if (rows[static_cast<std::size_t>(i)].Note == RowNote::Pending) return true;
  return false;
}

void TemplatePage::BatchRead() {
  // While RunClick waits, batches are left alone, because it names every row itself once reading
  // ends.
  if (running_) return;
  // Another rule has named the rows since: nothing waits for the files.
  RenameQueue& rows = queue_.RowsToRewrite();
  if (!AnyPending(rows)) {
    reader_->Cancel();
    return;
  }
  // The last files read: every row is named and the whole queue judged.
  if (reader_->Waiting() == 0) {
    Preview();
    return;
  }
  // Meanwhile only the rows near the screen are named again: naming the
  // whole queue for every batch would take the window from the user.
  const auto [first, count] = view_.RowsNearScreen();
  const auto from = static_cast<std::size_t>(first), n = static_cast<std::size_t>(count);
  JudgeScope judging = JudgeScope::Rows(from, n);
  // Only the n rows starting at from are named. An error leaves them and the status line as they
  // were.
  TemplatePreview p = PreviewTemplateRows(rows, Options(), cache_, fs_, from, n, judging);
  if (p.error) return;
  queue_.NamesRewritten(judging);
  // Rows scrolled into sight go before the rest.
  reader_->Prefer(std::move(p.toRead));
  // The count shown is the reader's after Prefer, not the preview's.
  host_.status(QStringLiteral("正在读取文件信息，还有 %1 项…").arg(reader_->Waiting()));
}

void TemplatePage::RunClick() {
  // running_ also shields against a second click delivered through the nested event loop below.
  if (running_ || queue_.RowsToRewrite().empty()) return;
  Preview();
  // Preview has already put any parse error in the status line, so an invalid pattern stops the
  // run before any waiting.
  if (!ParseNamePattern(Typed(PatternEdit->text())).pattern) return;  // the status line says why
  running_ = true;
  // Disabling the page disables every control on it, so the options cannot change while files are
  // read.
  setEnabled(false);
  // Progress is measured against the total waiting at the start: with 200 waiting and 50 left, it
  // shows 150/200.
  const std::size_t total = reader_->Waiting();
  // Every row it renames must be settled first; the window stays alive.
  while (reader_->Waiting() > 0) {
    host_.status(QStringLiteral("正在读取文件信息（%1/%2），读完后执行…").arg(total - reader_->Waiting()).arg(total));
    // Each 30 ms round lets queued callbacks, painting and input run. BatchRead returns at once
    // while running_ is set.
    QEventLoop wait;
    QTimer::singleShot(30, &wait, &QEventLoop::quit);
    wait.exec();
  }
  setEnabled(true);
  running_ = false;
  // The rows are taken again, since the queue may have changed while the loop ran.
  RenameQueue& rows = queue_.RowsToRewrite();
  if (rows.empty()) return;
  // Rows added while waiting are read here; the rest comes from the cache.
  PreviewTemplate(rows, Options(), cache_, fs_, nullptr, TemplateReading::Now);
  queue_.RowsChanged();
  host_.run();
}
