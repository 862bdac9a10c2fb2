// The results file: its text set into a box as the save does, encoded in
// UTF-8 and in GB18030, read back and taken apart line by line; and the
// proposed file name.

#include "compactlines.h"
#include "fuzzcheck.h"
#include "resultsfile.h"
#include "textencoding.h"
#include "textfile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringDecoder>
#include <QStringList>

#include <cstdint>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Heading = QStringLiteral("抽奖结果");
const QString TimeLabel = QStringLiteral("时间:");
const QString Rule(29, u'=');

// The lines a box holds after setting `text`: any break ends a line, and a
// final break adds no empty line.
QStringList boxLines(QString text)
{
    text.replace(CrLf, QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    if (lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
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

void checkFile(const QString &when, const QString &results, const QByteArray &charset)
{
    plat::CompactLines box;
    box.setText(resultsFileText(when, results));
    const QByteArray bytes = plat::encodeText(box.text(), charset);

    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::ConvertInitialBom);
    FUZZ_CHECK(decoder.isValid());
    const QString file = decoder.decode(bytes);
    const QString context =
        QStringLiteral("%1 file %2").arg(QString::fromLatin1(charset), fuzz::visible(file));
    FUZZ_CHECK(!decoder.hasError(), context);
    FUZZ_CHECK(file == box.text(),
               context + QStringLiteral(", box text ") + fuzz::visible(box.text()));
    FUZZ_CHECK(fuzz::onlyCrLfBreaks(file), context);

    QStringList lines = file.split(CrLf);
    // A file that ends in a break has nothing after it; one that does not
    // ends in a results line without a break, as the list had it.
    const bool finalBreak = lines.constLast().isEmpty();
    if (finalBreak)
        lines.removeLast();
    const QStringList expectedResults = boxLines(results);

    FUZZ_CHECK(lines.size() >= 3, context);
    FUZZ_CHECK(lines[0] == Heading, context);
    if (!when.contains(u'\r') && !when.contains(u'\n')) {
        // Every date and time the clock writes.
        FUZZ_CHECK(lines[1] == TimeLabel + when, context);
        FUZZ_CHECK(lines[2] == Rule, context);
        FUZZ_CHECK(lines.mid(3) == expectedResults, context);
    } else {
        // A time with breaks in it spreads over more lines; the heading's
        // first and last lines and the results still stand where they must.
        FUZZ_CHECK(lines[1].startsWith(TimeLabel), context);
        FUZZ_CHECK(lines.size() >= 3 + expectedResults.size(), context);
        FUZZ_CHECK(lines.sliced(lines.size() - expectedResults.size()) == expectedResults, context);
        FUZZ_CHECK(lines[lines.size() - expectedResults.size() - 1] == Rule, context);
    }
    // Every line ends in CR LF whenever the results list did end in a
    // break, which is the only way the window leaves it.
    if (results.isEmpty() || results.endsWith(u'\r') || results.endsWith(u'\n'))
        FUZZ_CHECK(finalBreak, context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string whenBytes = in.ConsumeRandomLengthString(48);
    const std::string resultsBytes = in.ConsumeRemainingBytesAsString();
    const QString when =
        QString::fromUtf8(whenBytes.data(), static_cast<qsizetype>(whenBytes.size()));
    const QString results =
        QString::fromUtf8(resultsBytes.data(), static_cast<qsizetype>(resultsBytes.size()));

    for (const char *charset : {"UTF-8", "GB18030"})
        checkFile(when, results, charset);

    const QString name = proposedResultsName(when);
    for (const QChar c : {u'/', u'\\', u':', u' '})
        FUZZ_CHECK(!name.contains(c), fuzz::visible(name));
    FUZZ_CHECK(name == expectedName(when), fuzz::visible(name));
    return 0;
}
