#pragma once
// Everything that would open a modal window or leave the program goes
// through here, so tests can script the answers.

#include <QString>
#include <QUrl>
#include <optional>
#include <string>
#include <vector>

#include "run/Journal.h"

class QWidget;

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A modal box with the text, one OK button, the application title.
  virtual void Message(QWidget* parent, const QString& text) = 0;
  // The box for an error raised inside a handler.
  virtual void Error(QWidget* parent, const QString& text) = 0;
  // A yes/no question; true for yes.
  virtual bool Ask(QWidget* parent, const QString& text) = 0;
  virtual std::optional<QString> OpenFile(QWidget* parent, const QString& filter,
                                          const QString& fileName) = 0;
  virtual std::optional<QString> SaveFile(QWidget* parent, const QString& filter,
                                          const QString& directory, const QString& fileName) = 0;
  // Hands an address to the desktop; failures are ignored.
  virtual void OpenUrl(const QUrl& url) = 0;
  // The list of journaled runs (newest first); the id of the run the user
  // chose to undo, or nullopt when closed.
  virtual std::optional<std::string> ChooseRun(QWidget* parent,
                                               const std::vector<ulmaro::RunSummary>& runs) {
    (void)parent;
    (void)runs;
    return std::nullopt;
  }
  // A one-line text asked for (a preset's name): the text typed, or nullopt
  // when cancelled.
  virtual std::optional<QString> AskText(QWidget* parent, const QString& question,
                                         const QString& initial) {
    (void)parent;
    (void)question;
    (void)initial;
    return std::nullopt;
  }
};

// The real ones.
class QtDialogs : public Dialogs {
 public:
  void Message(QWidget* parent, const QString& text) override;
  void Error(QWidget* parent, const QString& text) override;
  bool Ask(QWidget* parent, const QString& text) override;
  std::optional<QString> OpenFile(QWidget* parent, const QString& filter,
                                  const QString& fileName) override;
  std::optional<QString> SaveFile(QWidget* parent, const QString& filter,
                                  const QString& directory, const QString& fileName) override;
  void OpenUrl(const QUrl& url) override;
  std::optional<std::string> ChooseRun(QWidget* parent,
                                       const std::vector<ulmaro::RunSummary>& runs) override;
  std::optional<QString> AskText(QWidget* parent, const QString& question,
                                 const QString& initial) override;
};

// How a run of the journal ended, for the list of runs: 完成, 已停止, ...,
// 已撤销 when a later run undid it.
QString RunResultText(const ulmaro::RunSummary& run);
// When a run started, in local time.
QString RunTimeText(const ulmaro::RunSummary& run);
// How many renames undoing the run may take back: none once it is undone.
std::size_t UndoableRows(const ulmaro::RunSummary& run);

// The application title, the caption of every message box.
QString ApplicationTitle();
