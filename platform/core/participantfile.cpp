/*
 * Turns a participant file into a table of lines: the whole file is read, its text taken from a
 * workbook or decoded from the bytes, then split. Cancelling takes effect through an exception
 * thrown by the progress calls between these steps.
 */
#include "participantfile.h"

#include "errors.h"
#include "textencoding.h"
#include "textfile.h"
#include "xlsx.h"

#include <algorithm>

namespace plat {

void ReadControl::advance(double fraction)
{
    const int now = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000);
    int was = m_perMille.load(std::memory_order_relaxed);
    // A failed exchange reloads `was`, so the loop ends once another thread has stored an equal or
    // higher value; this never lowers the progress.
    while (now > was && !m_perMille.compare_exchange_weak(was, now, std::memory_order_relaxed)) {
    }
    if (isCancelled())
        throw Cancelled();
}

ParticipantFile readParticipantFile(const QString &path, ReadControl *control)
{
    const auto advance = [control](double fraction) {
        if (control)
            control->advance(fraction);
    };
    advance(0);
    const QByteArray bytes = readFileBytes(path);
    advance(0.1);
    ParticipantFile file;
    QString text;
    if (isWorkbook(path, bytes) || isCompoundFile(bytes)) {
        text = readWorkbookText(path, bytes);
        file.encoding = "xlsx";
    } else {
        DecodedText decoded = decodeParticipants(bytes);
        text = std::move(decoded.text);
        file.encoding = decoded.encoding;
        file.unreadableLines = decoded.unreadableLines;
    }
    advance(0.8);
    file.lines = LineTable::parse(text);
    advance(1);
    return file;
}

} // namespace plat
