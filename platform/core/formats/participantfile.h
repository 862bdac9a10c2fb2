#pragma once

#include "platform/core/lines/linestore.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace plat {

// How the caller follows a participant file's read from another thread and
// calls it off. Every member may be called from any thread at any time.
class ReadControl
{
public:
    // The read ends at its next check, within a few tens of milliseconds, by
    // throwing plat::Cancelled.
    void cancel() noexcept { m_cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const noexcept { return m_cancelled.load(std::memory_order_relaxed); }
    // How far the read is, from 0 to 1000; it never goes back.
    int perMille() const noexcept { return m_perMille.load(std::memory_order_relaxed); }

    // The reader's side: records `fraction` (0 to 1) of the whole read as
    // done, and tells whether the read is to go on.
    bool report(double fraction) noexcept;
    // report(), throwing plat::Cancelled once the read is called off.
    void advance(double fraction);

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_perMille{0};
};

// A participant file as the list shows it.
struct ParticipantFile
{
    // The entries, split into lines.
    std::shared_ptr<const LineTable> lines;
    // What the text was taken in: "UTF-8", "GB18030", "UTF-16LE", ... or
    // "xlsx" for an Excel workbook.
    QByteArray encoding;
    // The worksheet the list came from; empty for a text file.
    QString sheetName;
    // Lines holding bytes that no encoding could read, shown as U+FFFD.
    int unreadableLines = 0;
};

// Reads a participant file, a text file in any encoding the import knows or
// an Excel workbook, and splits it into the list's lines. Uses no widget and
// no object of another thread, so it runs on any thread. An Excel workbook
// is told by its name or its zip signature, an .xls or an encrypted workbook
// by its compound-file signature, so that neither is ever taken for text.
// Throws plat::Error as a read of the file or the workbook does ("Cannot open
// file "<path>". <reason>", "Text exceeds memo capacity"), and
// plat::Cancelled when `control` calls the read off.
ParticipantFile readParticipantFile(const QString &path, ReadControl *control = nullptr);

} // namespace plat
