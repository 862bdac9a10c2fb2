#pragma once

#include <QString>

#include <exception>

namespace plat {

// The one kind of error the handlers let escape. It carries the text the
// operator will read in the error box; the box adds the closing full stop.
class Error : public std::exception
{
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Thrown by a long read that its caller called off: no error, nothing to
// show, and whatever the read was to replace stays as it was.
class Cancelled : public std::exception
{
public:
    const char *what() const noexcept override { return "cancelled"; }
};

} // namespace plat
