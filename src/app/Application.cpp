#include "app/Application.h"

#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/Dialogs.h"
#include "app/Unit2.h"
#include "Version.h"

QStringList FontFamilies() {
  // The design's face first; a CJK face is listed after it so Chinese renders
  // where the first has no glyphs.
  return {QStringLiteral("MS Sans Serif"), QStringLiteral("WenQuanYi Micro Hei"),
          QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif")};
}

void SetUpApplication(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("ulmaro"));
  QApplication::setApplicationVersion(QStringLiteral(ULMARO_VERSION));
  // No display name: the platform would append it to every window's title.
  // Message boxes carry ApplicationTitle() themselves.
  QApplication::setWindowIcon(QIcon(ProgramIcon(64)));
  // The desktop's font size (the platform theme's general font) with our
  // families, so a larger system font enlarges the window's text too.
  QFont font = QApplication::font();
  font.setFamilies(FontFamilies());
  // Unhinted glyphs: the window shows a few hundred distinct characters at
  // start, and hinting (mostly the auto-hinter, as CJK faces carry no
  // hints) was the larger part of loading them.
  font.setHintingPreference(QFont::PreferNoHinting);
  QApplication::setFont(font);

  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(translator);
}
