#pragma once

#include <QFont>

namespace plat {

// The window's typefaces. The design names Windows faces that Linux does not
// have, so each is a family list: the Windows face first, then installed CJK
// faces of the same kind, so Chinese never renders as empty boxes.
enum class Face { Song, Zhongsong };

// A font whose characters are `pixels` high.
QFont designFont(Face face, int pixels, bool bold = false);

} // namespace plat
