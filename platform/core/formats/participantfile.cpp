#include "platform/core/formats/participantfile.h"

#include "platform/core/errors.h"
#include "platform/core/formats/textencoding.h"
#include "platform/core/formats/textfile.h"
#include "platform/core/formats/xlsx.h"

#include <algorithm>
#include <functional>

namespace plat {

bool ReadControl::report(double fraction) noexcept
{
    const int now = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000);
    int was = m_perMille.load(std::memory_order_relaxed);
    while (now > was && !m_perMille.compare_exchange_weak(was, now, std::memory_order_relaxed)) {
    }
    return !isCancelled();
}

void ReadControl::advance(double fraction)
{
    if (!report(fraction))
        throw Cancelled();
}

namespace {

// The stretch [from, to] of the whole read that one stage of it takes: its
// own fractions reported as fractions of the whole. Every report is also
// where a read called off ends.
std::function<void(double)> stage(ReadControl *control, double from, double to)
{
    if (!control)
        return {};
    return
        [control, from, to](double fraction) { control->advance(from + (to - from) * fraction); };
}

} // namespace

ParticipantFile readParticipantFile(const QString &path, ReadControl *control)
{
    // The stages' shares of the whole, as a million names take them: the
    // bytes read, then decoded (or unpacked from a workbook), then split.
    const auto reading = stage(control, 0, 0.1);
    if (reading)
        reading(0);
    QByteArray bytes = readFileBytes(path, MemoCapacity, [&reading](qint64 got, qint64 size) {
        if (reading)
            reading(double(got) / double(std::max<qint64>(1, size)));
    });

    // An Excel workbook is told by its name or its zip signature; an .xls or
    // an encrypted workbook by its compound-file signature, so that neither
    // is ever taken for text and fills the list with binary garbage.
    if (isWorkbook(path, bytes) || isCompoundFile(bytes)) {
        const auto unpacking = [control](double fraction) {
            return !control || control->report(0.1 + 0.8 * fraction);
        };
        WorkbookText book =
            readWorkbookText(path, bytes, MemoCapacity, WorkbookUnpackLimit, unpacking);
        bytes = QByteArray();
        ParticipantFile file;
        file.lines = LineTable::parse(book.text, stage(control, 0.9, 1));
        file.encoding = "xlsx";
        file.sheetName = std::move(book.sheetName);
        if (control)
            control->advance(1);
        return file;
    }

    DecodedText decoded = decodeParticipants(bytes, systemCharset(), stage(control, 0.1, 0.75));
    bytes = QByteArray(); // no longer held while the lines are split
    ParticipantFile file;
    file.lines = LineTable::parse(decoded.text, stage(control, 0.75, 1));
    file.encoding = decoded.encoding;
    file.unreadableLines = decoded.unreadableLines;
    if (control)
        control->advance(1);
    return file;
}

} // namespace plat
