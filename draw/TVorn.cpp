#include "TVorn.h"

#include "main.h"
#include "pick.h"

void DispVorn::run()
{
    TForm1 *form = Form1;
    while (form->Rolling.load()) {
        const int n = form->ParticipantLines.count();
        const auto index = static_cast<std::int32_t>(draw::freshPick(static_cast<std::uint32_t>(n)));
        // Stored before the displays change, so it is never behind what is shown.
        PickIndex.store(index);
        const QString text = form->ParticipantLines.line(index);
        QMetaObject::invokeMethod(
            form, [form, text] { form->ShowPick(text); }, Qt::QueuedConnection);
        QThread::msleep(10);
    }
}
