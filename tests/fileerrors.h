#pragma once

// What the suites that read and write files share: the message a call
// fails with, and a file's bytes.

#include "platform/core/errors.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The message `call` fails with, or an empty text when it succeeds.
template <typename Call> QString errorOf(Call &&call)
{
    try {
        call();
    } catch (const plat::Error &e) {
        return e.message();
    }
    return {};
}

// A file's bytes, or none when it cannot be read.
inline QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
