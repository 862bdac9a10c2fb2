// The results file: its text made from results entries, encoded in UTF-8
// and in GB18030, read back and taken apart line by line; and the proposed
// file name.

#include "draw/resultsfile.h"
#include "draw/resultslist.h"
#include "fuzz/fuzzcheck.h"
#include "platform/core/formats/textencoding.h"
#include "platform/core/formats/textfile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <cstdint>
#include <string>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Heading = QStringLiteral("抽奖结果");
const QString TimeLabel = QStringLiteral("时间:");
const QString Rule(29, u'=');

// The lines a text makes in the file: any break ends a line, whether CR LF,
// CR, LF, or a paragraph or frame mark, as a text box takes them.
QStringList linesOf(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\r\n\u2029\uFDD0\uFDD1]"));
    return text.split(breaks);
}

QString fromUtf8(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// What the name must be: ":" and spaces gone, path separators made "-",
// everything else kept in order.
QString expectedName(const QString &when)
{
    QString name = Heading;
    for (const QChar c : when) {
        if (c == u':' || c == u' ')
            continue;
#ifdef Q_OS_WIN
        const bool bad = QStringLiteral("/\\<>\"|?*").contains(c);
#else
        const bool bad = c == u'/' || c == u'\\';
#endif
        name += bad ? QChar(u'-') : c;
    }
    return name;
}

void checkFile(const QString &when, const draw::ResultsList &results, const QByteArray &charset)
{
    const QString text = draw::resultsFileText(when, results);
    const QByteArray bytes = plat::encodeText(text, charset);

    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::ConvertInitialBom);
    FUZZ_CHECK(decoder.isValid());
    const QString file = decoder.decode(bytes);
    const QString context =
        QStringLiteral("%1 file %2").arg(QString::fromLatin1(charset), fuzz::visible(file));
    FUZZ_CHECK(!decoder.hasError(), context);
    FUZZ_CHECK(file == text, context + QStringLiteral(", text ") + fuzz::visible(text));
    FUZZ_CHECK(fuzz::onlyCrLfBreaks(file), context);

    // Every line ends in CR LF, the last one too.
    FUZZ_CHECK(file.endsWith(CrLf), context);
    QStringList lines = file.split(CrLf);
    lines.removeLast();

    QStringList expected{Heading};
    QStringList time = linesOf(when);
    time.first().prepend(TimeLabel);
    expected << time << Rule;
    for (const draw::ResultEntry &entry : results.entries())
        expected << linesOf(entry.text);
    FUZZ_CHECK(lines == expected, context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString when = fromUtf8(in.ConsumeRandomLengthString(48));
    draw::ResultsList results;
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            results.addPrize(fromUtf8(in.ConsumeRandomLengthString(64)));
            break;
        case 1:
            results.addWinner(fromUtf8(in.ConsumeRandomLengthString(64)), QStringLiteral("一等奖"), {});
            break;
        default:
            results.removeLast();
        }
    }

    for (const char *charset : {"UTF-8", "GB18030"})
        checkFile(when, results, charset);

    const QString name = draw::proposedResultsName(when);
    for (const QChar c : {u'/', u'\\', u':', u' '})
        FUZZ_CHECK(!name.contains(c), fuzz::visible(name));
    FUZZ_CHECK(name == expectedName(when), fuzz::visible(name));
    return 0;
}
