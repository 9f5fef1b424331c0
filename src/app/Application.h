#pragma once
#include <QApplication>
#include <QStringList>

// Sets the name, icon, font and Chinese translation of the standard dialogs.
void SetUpApplication(QApplication& app);

// The window's font families, the CJK fallbacks after the design's face.
QStringList FontFamilies();
