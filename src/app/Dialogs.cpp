/*
 * Implements Dialogs with Qt's standard boxes and adds helpers that turn journal run summaries
 * into the text and counts shown in the list of runs. Every box is captioned with
 * ApplicationTitle(). ChooseRun builds one modal list row per RunSummary from RunTimeText,
 * RunResultText and UndoableRows, and keeps the run's id in that row so the chosen one can be
 * returned.
 */
#include "app/Dialogs.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/NativeText.h"
#include "app/Widgets.h"

QString ApplicationTitle() { return QStringLiteral("Ulmaro文件批量改名器v1.2测试版"); }

void QtDialogs::Message(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, ApplicationTitle(), text, QMessageBox::Ok);
}

void QtDialogs::Error(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, ApplicationTitle(), text, QMessageBox::Ok);
}

bool QtDialogs::Ask(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, ApplicationTitle(), text,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::OpenFile(QWidget* parent, const QString& filter,
                                           const QString& fileName) {
  const QString f = QFileDialog::getOpenFileName(parent, QString(), fileName, filter);
  // The dialog returns an empty string on cancel, which becomes nullopt.
  if (f.isEmpty()) return std::nullopt;
  return f;
}

std::optional<QString> QtDialogs::SaveFile(QWidget* parent, const QString& filter,
                                           const QString& directory, const QString& fileName) {
  // The caller appends ".txt" and asks before replacing that file itself.
  const QString f = QFileDialog::getSaveFileName(parent, QString(),
                                                 QDir(directory).filePath(fileName), filter,
                                                 nullptr, QFileDialog::DontConfirmOverwrite);
  if (f.isEmpty()) return std::nullopt;
  return f;
}

void QtDialogs::OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

QString RunResultText(const ulmaro::RunSummary& run) {
  // Order matters: damaged outranks undone, and both outrank how the run ended.
  if (!run.damaged.empty()) return QStringLiteral("已损坏");
  if (!run.undoneBy.empty()) return QStringLiteral("已撤销");
  // An undo counts the rows it left as they were, as the window said.
  const std::uint64_t notDone = run.undoes.empty() ? run.failed : run.left.value_or(run.failed);
  switch (run.end) {
    case ulmaro::RunEnd::Complete:
      if (notDone == 0) return QStringLiteral("完成");
      return run.undoes.empty() ? QStringLiteral("完成，%1 项失败").arg(notDone)
                                : QStringLiteral("完成，%1 项未能改回").arg(notDone);
    case ulmaro::RunEnd::Stopped: return QStringLiteral("已停止");
    case ulmaro::RunEnd::Aborted: return QStringLiteral("未完成");
    case ulmaro::RunEnd::Interrupted: return QStringLiteral("中断");
  }
  // Reached only for a value outside the listed ends; the cell is then empty.
  return QString();
}

QString RunTimeText(const ulmaro::RunSummary& run) {
  // Seconds since the epoch shown in local time, e.g. "2000-01-31 09:05:00".
  return QDateTime::fromSecsSinceEpoch(run.unixTime).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::size_t UndoableRows(const ulmaro::RunSummary& run) {
  // A run that is undone or damaged gives 0, which makes its row unselectable in ChooseRun.
  if (!run.undoneBy.empty() || !run.damaged.empty()) return 0;
  // Rows without an outcome were cut off by a kill and may have been renamed.
  return run.renamed + run.unsettled + run.rewritten;
}

std::optional<std::string> QtDialogs::ChooseRun(QWidget* parent,
                                                const std::vector<ulmaro::RunSummary>& runs) {
  QDialog dialog(parent);
  dialog.setWindowTitle(ApplicationTitle());
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QTreeWidget(&dialog);
  list->setRootIsDecorated(false);
  list->setAllColumnsShowFocus(true);
  list->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("目录"), QStringLiteral("条数"),
                         QStringLiteral("结果"), QStringLiteral("规则")});
  list->setAccessibleName(QStringLiteral("执行记录"));
  for (const ulmaro::RunSummary& run : runs) {
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, RunTimeText(run));
    item->setText(1, ShownNative(run.directory));
    item->setText(2, QString::number(run.rows));
    item->setText(3, RunResultText(run));
    QString rule = ShownUtf8(run.rule);
    if (!run.undoes.empty()) {
      // The undone run by its time, as the list shows runs.
      const auto undone = ulmaro::FindRun(runs, run.undoes);
      rule = undone ? QStringLiteral("撤销 %1 的执行").arg(RunTimeText(*undone))
                    : QStringLiteral("撤销更早的执行");
    }
    item->setText(4, rule);
    // The rule goes into every column's tooltip, so a truncated row can still be read in full.
    for (int c = 0; c < 5; ++c) item->setToolTip(c, rule);
    // The run id is kept in column 0's user data and read back as the result.
    item->setData(0, Qt::UserRole, QString::fromStdString(run.id));
    // Rows with nothing to undo cannot be selected, so neither the button nor a double-click can
    // choose them.
    if (UndoableRows(run) == 0) item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
  }
  list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* undo = buttons->addButton(QStringLiteral("撤销所选"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
  // Disabled until a row is selected; the lambda below follows the selection.
  undo->setEnabled(false);
  QObject::connect(list, &QTreeWidget::itemSelectionChanged, &dialog,
                   [&] { undo->setEnabled(!list->selectedItems().isEmpty()); });
  QObject::connect(list, &QTreeWidget::itemDoubleClicked, &dialog, [&](QTreeWidgetItem* item) {
    // A double-click accepts only rows that can be selected, keeping the rule set above.
    if (item->flags() & Qt::ItemIsSelectable) dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // About 70 "M" widths by 24 lines, so the size grows with the font.
  dialog.resize(dialog.fontMetrics().horizontalAdvance(QLatin1Char('M')) * 70,
                dialog.fontMetrics().height() * 24);
  // Checked again on accept, because the result is read from the selection.
  if (dialog.exec() != QDialog::Accepted || list->selectedItems().isEmpty()) return std::nullopt;
  return list->selectedItems().front()->data(0, Qt::UserRole).toString().toStdString();
}

std::optional<QString> QtDialogs::AskText(QWidget* parent, const QString& question,
                                          const QString& initial) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(parent, ApplicationTitle(), question, QLineEdit::Normal, initial, &ok);
  // Only cancel gives nullopt; accepting an empty field returns an empty string.
  if (!ok) return std::nullopt;
  return text;
}
