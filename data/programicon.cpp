/*
 * Gathers bundled PNGs of three sizes into one icon.
 */
#include "data/programicon.h"

QIcon programIcon()
{
    QIcon icon;
    // The size also names the file: 48 loads :/icon/48.png.
    for (const int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/icon/%1.png").arg(size), QSize(size, size));
    return icon;
}
