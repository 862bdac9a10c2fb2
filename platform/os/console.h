#pragma once

#include <QString>

namespace plat::os {

// Prints `text` for whoever started the program from a command line, in
// characters that console shows: --help and --version of a windowed program.
void printToConsole(const QString &text, bool toError);

} // namespace plat::os
