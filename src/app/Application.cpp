#include "app/Application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/Dialogs.h"
#include "app/Unit2.h"

void SetUpApplication(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("ulmaro"));
  QApplication::setApplicationDisplayName(ApplicationTitle());
  QApplication::setWindowIcon(QIcon(ProgramIcon(64)));
  // The design's font is a small sans serif; a CJK face is listed after it
  // so Chinese renders where the first has no glyphs.
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif")});
  font.setPixelSize(12);
  QApplication::setFont(font);

  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(translator);
}
