#include "platform/os/charset.h"
#include "platform/os/qtconverters.h"

#include <QStringConverter>

#include <windows.h>

namespace plat::os {

namespace {

// The code page a charset name stands for; 0 for an unknown name.
unsigned codePageFor(const QByteArray &name)
{
    const QByteArray n = name.toUpper();
    if (n == "GB18030") {
        // Every Windows since XP has it; wine has only its code page 936
        // part, which covers every list a Chinese Windows writes.
        return IsValidCodePage(54936) ? 54936 : 936;
    }
    if (n == "GBK" || n == "GB2312" || n == "EUC-CN")
        return 936;
    if (n == "BIG5")
        return 950;
    if (n == "SHIFT_JIS")
        return 932;
    if (n == "EUC-KR")
        return 949;
    for (const char *prefix : {"CP", "WINDOWS-"}) {
        if (n.startsWith(prefix)) {
            bool ok = false;
            const unsigned cp = n.mid(qsizetype(qstrlen(prefix))).toUInt(&ok);
            if (ok && IsValidCodePage(cp))
                return cp;
        }
    }
    return 0;
}

// How many bytes the character at `p` takes in code page `cp`, judged by
// the shape of the bytes alone.
qsizetype characterLength(unsigned cp, const CPINFO &info, const unsigned char *p, qsizetype left)
{
    if (p[0] < 0x80)
        return 1;
    if (cp == 54936) {
        if (p[0] == 0x80 || p[0] == 0xFF || left < 2)
            return 1;
        if (p[1] >= 0x30 && p[1] <= 0x39)
            return left >= 4 && p[2] >= 0x81 && p[2] <= 0xFE && p[3] >= 0x30 && p[3] <= 0x39 ? 4 : 1;
        return (p[1] >= 0x40 && p[1] != 0x7F && p[1] != 0xFF) ? 2 : 1;
    }
    // No double-byte code page has a second byte below 0x40: a lead byte
    // before a line break or a digit is a character cut short, and the
    // break or the digit is read on its own.
    if (info.MaxCharSize == 2 && left >= 2 && IsDBCSLeadByteEx(cp, p[0]) && p[1] >= 0x40)
        return 2;
    return 1;
}

int decodeStrict(unsigned cp, const char *bytes, int size, wchar_t *out, int room)
{
    return MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes, size, out, room);
}

} // namespace

Charset::Charset(const QByteArray &name) : m_name(name)
{
    // Qt's own Unicode converters need no ICU and are used where they fit.
    if (QStringConverter::encodingForName(name.constData())) {
        m_valid = true;
        return;
    }
    m_codePage = codePageFor(name);
    m_valid = m_codePage != 0;
}

bool Charset::isValid() const
{
    return m_valid;
}

void Charset::decodeAppend(QByteArrayView bytes, QString &out) const
{
    if (m_codePage == 0)
        return qtconverters::decodeAppend(m_name, bytes, out);
    if (bytes.isEmpty())
        return;
    const qsizetype from = out.size();
    // Never more UTF-16 units than bytes, in any code page.
    out.resize(from + bytes.size());
    auto *dest = reinterpret_cast<wchar_t *>(out.data() + from);
    int made = bytes.size() <= INT_MAX ? decodeStrict(m_codePage, bytes.data(), int(bytes.size()), dest,
                                                      int(bytes.size()))
                                       : 0;
    if (made > 0) {
        out.truncate(from + made);
        return;
    }
    // Something in the bytes is not of this code page: character by
    // character, so that only the unreadable ones become U+FFFD.
    CPINFO info{};
    GetCPInfo(m_codePage, &info);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype at = 0;
    made = 0;
    while (at < bytes.size()) {
        const qsizetype length = characterLength(m_codePage, info, p + at, bytes.size() - at);
        wchar_t units[4];
        const int n = decodeStrict(m_codePage, bytes.data() + at, int(length), units, 4);
        if (n > 0) {
            for (int i = 0; i < n; ++i)
                dest[made++] = units[i];
        } else {
            dest[made++] = 0xFFFD;
        }
        at += length;
    }
    out.truncate(from + made);
}

std::optional<QByteArray> Charset::encode(QStringView text) const
{
    if (m_codePage == 0)
        return qtconverters::encode(m_name, text);
    if (text.isEmpty())
        return QByteArray();
    if (text.size() > INT_MAX / 4)
        return std::nullopt;
    const auto *units = reinterpret_cast<const wchar_t *>(text.utf16());
    // GB18030 and UTF-8 take no replacement character and refuse the two
    // flags; every other code page says when it had to use one.
    const bool full = m_codePage == 54936 || m_codePage == CP_UTF8;
    BOOL usedDefault = FALSE;
    const DWORD flags = full ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    const int size = WideCharToMultiByte(m_codePage, flags, units, int(text.size()), nullptr, 0, nullptr,
                                         full ? nullptr : &usedDefault);
    if (size <= 0 || usedDefault)
        return std::nullopt;
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(m_codePage, flags, units, int(text.size()), bytes.data(), size, nullptr,
                        full ? nullptr : &usedDefault);
    if (usedDefault || decode(bytes) != text)
        return std::nullopt;
    return bytes;
}

} // namespace plat::os
