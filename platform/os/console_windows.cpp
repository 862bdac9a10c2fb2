#include "platform/os/console.h"

#include <string>
#include <windows.h>

namespace plat::os {

void printToConsole(const QString &text, bool toError)
{
    // A windowed program starts with no console of its own. Started from
    // cmd or PowerShell, it writes to theirs; wide characters, so the
    // Chinese shows whatever the console's code page.
    const DWORD which = toError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    HANDLE out = GetStdHandle(which);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS))
            return;
        out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE)
            return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
        DWORD written = 0;
        const std::wstring wide = text.toStdWString();
        WriteConsoleW(out, wide.data(), DWORD(wide.size()), &written, nullptr);
        return;
    }
    // Redirected to a file or a pipe: UTF-8, which a script can read back.
    const QByteArray bytes = text.toUtf8();
    DWORD written = 0;
    WriteFile(out, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
}

} // namespace plat::os
