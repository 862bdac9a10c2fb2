#include "TVorn.h"

#include "main.h"
#include "pick.h"

namespace {
// The most of one entry the rolling displays show. An entry can be a whole
// 64 MiB file without line breaks; shown in full a hundred times a second it
// would freeze the screen and fill memory with the rolling list. The winner
// is always recorded in full, from the list itself.
constexpr qsizetype MaxShown = 1024;
} // namespace

void DispVorn::run()
{
    TForm1 *form = Form1;
    while (form->Rolling.load()) {
        const int n = form->ParticipantLines.count();
        const auto index = static_cast<std::int32_t>(draw::freshPick(static_cast<std::uint32_t>(n)));
        // Stored before the displays change, so it is never behind what is shown.
        PickIndex.store(index);
        QString text = form->ParticipantLines.line(index);
        if (text.size() > MaxShown)
            text.truncate(MaxShown);
        QMetaObject::invokeMethod(
            form, [form, text] { form->ShowPick(text); }, Qt::QueuedConnection);
        QThread::msleep(10);
    }
}
