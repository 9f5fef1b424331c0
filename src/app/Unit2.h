#pragma once
#include <QDialog>

class Dialogs;
class QLabel;
class QPushButton;
class QFrame;

// The About box: shown without being modal, hidden by 确定.
class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  TAboutBox(Dialogs& dialogs, QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* a;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;  // the third label
  QLabel *Label3, *Label1, *Label4, *Label2;
  QLabel* Comments;
  QPushButton* OKButton;

  void OKButtonClick();
  void Label1Click();
  void Label2Click();

  static QString HomePage();
  static QString Contact();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  Dialogs& dialogs_;
};

// The program's icon, drawn at any size.
QPixmap ProgramIcon(int size);
