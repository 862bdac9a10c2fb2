#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>

#include <optional>

// Qt's own converters by charset name: every charset on Linux, through ICU;
// the Unicode ones on Windows, where the code pages do the rest. For the
// Charset implementations of this folder only.
namespace plat::os::qtconverters {

inline void decodeAppend(const QByteArray &name, QByteArrayView bytes, QString &out)
{
    // Stateless, and a mark is a character: every call stands on its own.
    QStringDecoder decoder(name.constData(),
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const qsizetype from = out.size();
    out.resize(from + decoder.requiredSpace(bytes.size()));
    const QChar *end = decoder.appendToBuffer(out.data() + from, bytes);
    out.truncate(end - out.constData());
}

inline std::optional<QByteArray> encode(const QByteArray &name, QStringView text)
{
    QStringEncoder encoder(name.constData());
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    // Some converters put "?" for a missing character without an error.
    if (QString(QStringDecoder(name.constData()).decode(bytes)) != text)
        return std::nullopt;
    return bytes;
}

} // namespace plat::os::qtconverters
