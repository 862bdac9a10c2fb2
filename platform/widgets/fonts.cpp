#include "platform/widgets/fonts.h"

#include <QStringList>

namespace plat {

QFont designFont(Face face, int pixels, bool bold)
{
    // Both faces are serif; Noto Serif CJK SC is the serif CJK face the
    // set-up installs.
    static const QStringList song{QStringLiteral("SimSun"), QStringLiteral("宋体"),
                                  QStringLiteral("NSimSun"), QStringLiteral("Noto Serif CJK SC"),
                                  QStringLiteral("Source Han Serif SC"),
                                  QStringLiteral("AR PL UMing CN")};
    // STZhongsong comes with Office, not with Windows: a Chinese Windows
    // without it still has SimSun.
    static const QStringList zhongsong{QStringLiteral("STZhongsong"), QStringLiteral("华文中宋"),
                                       QStringLiteral("Noto Serif CJK SC"),
                                       QStringLiteral("Source Han Serif SC"),
                                       QStringLiteral("AR PL UMing CN"), QStringLiteral("SimSun")};
    QFont font;
    font.setFamilies(face == Face::Song ? song : zhongsong);
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace plat
