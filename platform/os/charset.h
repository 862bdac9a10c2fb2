#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// A character set known by name, for reading participant lists and writing
// results in the system's own charset. Qt reads the legacy charsets through
// ICU on Linux; a Windows build has no ICU, and there the system's code pages
// do the work. One file of this folder implements it for each system.
namespace plat::os {

class Charset
{
public:
    explicit Charset(const QByteArray &name);

    bool isValid() const;
    // Decodes `bytes` on their own, nothing carried over from an earlier
    // call, and appends the text to `out`. An unreadable byte shows as
    // U+FFFD; a mark inside the bytes stays a character of its own.
    void decodeAppend(QByteArrayView bytes, QString &out) const;
    QString decode(QByteArrayView bytes) const
    {
        QString out;
        decodeAppend(bytes, out);
        return out;
    }
    // Nothing when the set lacks a character of `text`: a name must never
    // turn into "?" on the way to a file.
    std::optional<QByteArray> encode(QStringView text) const;

private:
    QByteArray m_name;
#ifdef Q_OS_WIN
    unsigned m_codePage = 0; // the code page, where Qt's own converters do not fit
#endif
    bool m_valid = false;
};

} // namespace plat::os
