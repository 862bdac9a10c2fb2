#include "textfile.h"

#include "errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

QString fullPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

Error openError(const QString &path, const QString &reason)
{
    return Error(QStringLiteral("Cannot open file \"%1\". %2").arg(fullPath(path), reason));
}

Error openError(const QString &path, int error)
{
    // Qt's wording of the reason, as for a file that cannot be created: with
    // its Chinese texts loaded, the common reasons read in Chinese, the way
    // the system words them on a Chinese desktop.
    return openError(path, qt_error_string(error));
}

bool isUtf8Name(const QByteArray &charset)
{
    const QByteArray c = charset.toUpper();
    return c.isEmpty() || c == "UTF-8" || c == "UTF8" || c == "ANSI_X3.4-1968" || c == "ASCII"
           || c == "US-ASCII";
}

// The text, when the bytes are valid UTF-8 throughout. Decoded a megabyte
// at a time, so that a file in another encoding, such as a list in code
// page 936, is given up at its first foreign character rather than after a
// whole pass over up to 64 MiB.
std::optional<QString> asValidUtf8(const QByteArray &bytes)
{
    constexpr qsizetype Piece = 1024 * 1024;
    QString decoded(bytes.size(), Qt::Uninitialized); // UTF-8 never takes fewer units
    QChar *out = decoded.data();
    const auto *begin = out;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = std::min(at + Piece, bytes.size());
        // Each piece ends before a byte that starts a character, so a
        // character cut short at the end of a piece is a real error.
        while (end < bytes.size() && end > at && (static_cast<uchar>(bytes[end]) & 0xC0) == 0x80)
            --end;
        if (end == at)
            end = std::min(at + Piece, bytes.size());
        // A mark inside the text is a character of its own, not a mark.
        QStringDecoder piece(QStringDecoder::Utf8,
                             QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        out = piece.appendToBuffer(out, QByteArrayView(bytes).sliced(at, end - at));
        if (piece.hasError())
            return std::nullopt;
        at = end;
    }
    decoded.truncate(out - begin);
    return decoded;
}

// The UTF-16 decoder lets unpaired surrogates through. Every other way in
// turns a broken character into U+FFFD, and the lists store their lines as
// UTF-8, which has no unpaired surrogates; so this one does too.
QString withoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// A file descriptor that is closed on every way out.
struct Fd
{
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QByteArray systemCharset()
{
    const char *codeset = nl_langinfo(CODESET);
    const QByteArray name = codeset ? QByteArray(codeset) : QByteArray();
    return isUtf8Name(name) ? QByteArray("UTF-8") : name;
}

QString decodeText(const QByteArray &bytes, const QByteArray &charset, QByteArray *used)
{
    QByteArray ignored;
    QByteArray &name = used ? *used : ignored;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        name = "UTF-8";
        // QString::fromUtf8 would drop a second mark too, and that one is
        // part of the first entry.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return utf8.decode(QByteArrayView(bytes).sliced(3));
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        name = bytes.startsWith("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE";
        // Follows the mark and drops it; stateless, so an odd last byte
        // shows as a replacement character instead of vanishing.
        QStringDecoder utf16(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        return withoutLoneSurrogates(utf16.decode(bytes));
    }
    name = "UTF-8";
    if (auto utf8 = asValidUtf8(bytes))
        return *std::move(utf8);
    if (!isUtf8Name(charset)) {
        QStringDecoder local(charset.constData());
        if (local.isValid()) {
            name = charset;
            return local.decode(bytes);
        }
    }
    QStringDecoder gb18030("GB18030");
    if (gb18030.isValid()) {
        name = "GB18030";
        return gb18030.decode(bytes);
    }
    return QString::fromUtf8(bytes); // no ICU: replacement characters, never a crash
}

QByteArray encodeText(const QString &text, const QByteArray &charset)
{
    if (!isUtf8Name(charset)) {
        QStringEncoder local(charset.constData());
        if (local.isValid()) {
            QByteArray bytes = local.encode(text);
            // A character the charset lacks comes out as "?" without any
            // error; a results file must never lose a name that way. The
            // import takes the UTF-8 back whatever the system's charset.
            QStringDecoder back(charset.constData());
            if (!local.hasError() && QString(back.decode(bytes)) == text)
                return bytes;
        }
    }
    return text.toUtf8();
}

QByteArray readFileBytes(const QString &path, qint64 capacity)
{
    // Non-blocking, so opening a pipe without a writer returns at once
    // instead of freezing the window; it is refused just below.
    const QByteArray native = QFile::encodeName(path);
    Fd file{::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        throw openError(path, errno);

    struct stat info{};
    if (::fstat(file.fd, &info) != 0)
        throw openError(path, errno);
    if (S_ISDIR(info.st_mode))
        throw openError(path, EISDIR);
    // A pipe, socket or device has no size to check against and may give
    // anything from nothing to an endless stream: the list would be replaced
    // by whatever came before a pause. Only a file is a participant list.
    if (!S_ISREG(info.st_mode))
        throw openError(path, QStringLiteral("Not a regular file"));
    if (info.st_size > capacity)
        throw Error(QStringLiteral("Text exceeds memo capacity"));

    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got > 0) {
            // A file may grow while it is read; the capacity still holds.
            if (bytes.size() + got > capacity)
                throw Error(QStringLiteral("Text exceeds memo capacity"));
            bytes.append(chunk, static_cast<qsizetype>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            throw openError(path, errno);
        }
    }
    // Cut short (truncated while read, or a file system that promises more
    // than it gives): a partial list would pass for the whole one.
    if (bytes.size() < info.st_size)
        throw openError(path, QStringLiteral("The file ended after %1 of its %2 bytes")
                                  .arg(bytes.size())
                                  .arg(info.st_size));
    return bytes;
}

void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    const auto fail = [&] {
        return Error(QStringLiteral("Cannot create file \"%1\". %2").arg(fullPath(path), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw fail();
    // Flushed here: QSaveFile::commit() overlooks an error that only shows
    // when its buffer is written out (a full disk) and would put the short
    // file in place of the old one, reporting success.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw fail();
    if (!file.commit())
        throw fail();
}

} // namespace plat
