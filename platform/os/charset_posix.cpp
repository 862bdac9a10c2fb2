#include "charset.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace plat::os {

Charset::Charset(const QByteArray &name) : m_name(name)
{
    m_valid = QStringDecoder(name.constData()).isValid() && QStringEncoder(name.constData()).isValid();
}

bool Charset::isValid() const
{
    return m_valid;
}

void Charset::decodeAppend(QByteArrayView bytes, QString &out) const
{
    QStringDecoder decoder(m_name.constData(),
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const qsizetype from = out.size();
    out.resize(from + decoder.requiredSpace(bytes.size()));
    const QChar *end = decoder.appendToBuffer(out.data() + from, bytes);
    out.truncate(end - out.constData());
}

std::optional<QByteArray> Charset::encode(QStringView text) const
{
    QStringEncoder encoder(m_name.constData());
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    // Some converters put "?" for a missing character without an error.
    if (QString(QStringDecoder(m_name.constData()).decode(bytes)) != text)
        return std::nullopt;
    return bytes;
}

} // namespace plat::os
