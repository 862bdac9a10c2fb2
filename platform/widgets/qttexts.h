#pragma once

#include <QString>

namespace plat {

// Qt's own texts — the file dialogs' labels and buttons, the boxes' OK
// button, the edit boxes' context menus — are English unless a translation
// is installed. The window is Chinese throughout, so they must be too,
// whatever the machine's locale says.

// Where Qt's Simplified Chinese translation of its own texts is installed.
QString chineseQtTextsFile();

// Installs that translation in the running application, once. False when
// the file is missing or unreadable; Qt then keeps its English texts.
bool loadChineseQtTexts();

} // namespace plat
