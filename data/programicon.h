#pragma once

#include <QIcon>

// The program's icon at every size it is rendered at, for its windows.
QIcon programIcon();
