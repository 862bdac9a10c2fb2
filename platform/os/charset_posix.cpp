/*
 * Converts text between a named charset and UTF-16 through Qt's converters, looked up by name on
 * each call.
 */
#include "platform/os/charset.h"
#include "platform/os/qtconverters.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace plat::os {

Charset::Charset(const QByteArray &name) : m_name(name)
{
    // Both directions must exist, since decoding and encoding look up separate converters.
    m_valid = QStringDecoder(name.constData()).isValid() && QStringEncoder(name.constData()).isValid();
}

bool Charset::isValid() const
{
    return m_valid;
}

void Charset::decodeAppend(QByteArrayView bytes, QString &out) const
{
    qtconverters::decodeAppend(m_name, bytes, out);
}

std::optional<QByteArray> Charset::encode(QStringView text) const
{
    return qtconverters::encode(m_name, text);
}

} // namespace plat::os
