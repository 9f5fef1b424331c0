#include "app/Dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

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
