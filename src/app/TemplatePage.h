#pragma once
// The 信息改名 page: a pattern of fields, the counter, the stand-in time for
// photos without one, and 执行. Files' information is read off the window's
// thread; rows wait as pending meanwhile, and each batch read shows at once.

#include <QWidget>

#include <functional>
#include <memory>

#include "app/Models.h"
#include "pages/TemplateNames.h"
#include "platform/FileSystem.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QueueView;
class SpinEdit;

class TemplatePage : public QWidget {
  Q_OBJECT
 public:
  struct Host {
    // Shows a text in the window's status line.
    std::function<void(const QString&)> status;
    // Runs the queue's new names (the window's 执行).
    std::function<void()> run;
  };
  TemplatePage(QueueModel& queue, QueueView& view, ulmaro::FileSystem& fs, Host host,
               QWidget* parent = nullptr);
  ~TemplatePage() override;

  QLineEdit* PatternEdit;
  QListWidget* FieldList;
  QPushButton* InsertButton;  // 插入字段
  SpinEdit *CounterStart, *CounterStep, *CounterWidth;
  QCheckBox* FallbackCheck;  // 无拍摄时间时用修改时间
  QLabel* Explanation;
  QPushButton* RunButton;  // 执行

  ulmaro::TemplateOptions Options() const;
  // Previews the queue: the rows near the screen are judged at once, their
  // files read first.
  void Preview();
  // Waits until every row's file is read (showing progress), names every
  // row and runs.
  void RunClick();
  // Files still to be read.
  std::size_t Waiting() const;
  ulmaro::MediaCache& cache() { return cache_; }

 private:
  void InsertField();
  // A batch was read: the rows that waited for it are named, if they are
  // still this page's.
  void BatchRead();
  // Whether a row in sight still waits for its file.
  bool PendingInSight() const;

  QueueModel& queue_;
  QueueView& view_;
  ulmaro::FileSystem& fs_;
  Host host_;
  ulmaro::MediaCache cache_;
  std::unique_ptr<ulmaro::MediaReader> reader_;
  QTimer* refresh_;  // gathers batches and scrolls into one preview
  bool running_ = false;
};
