#pragma once
#include <QApplication>

// Sets the title, font and Chinese translation of the standard dialogs.
void SetUpApplication(QApplication& app);
