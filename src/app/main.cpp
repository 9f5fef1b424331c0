#include <QApplication>

#include "app/Application.h"
#include "app/Dialogs.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/FileSystem.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  SetUpApplication(app);
  QtDialogs dialogs;
  TForm1 Form1(ulmaro::SystemFileSystem(), dialogs);
  TAboutBox AboutBox(dialogs, &Form1);
  AboutBox.setWindowFlag(Qt::Window);
  Form1.SetAboutBox(&AboutBox);
  Form1.show();
  return app.exec();
}
