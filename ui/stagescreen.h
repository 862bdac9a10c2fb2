#pragma once

#include <QString>

#include <optional>

// Which screen, if any, the audience's stage goes on: by the operator's
// choice on the command line and the screens the system lists now.
struct StageChoice
{
    enum class Kind { Auto, Off, Screen };
    Kind kind = Kind::Auto;
    int screen = 0; // from 1, in the system's order; with Kind::Screen

    // "auto", "off" or a screen's number from 1; nullopt for anything else.
    static std::optional<StageChoice> parse(const QString &text);
};

// The index (from 0) of the screen for the stage among `screenCount`
// screens, the operator's window being on `operatorScreen`; -1 for none.
// Never the operator's screen: the stage would cover the window.
int stageScreen(const StageChoice &choice, int screenCount, int operatorScreen);
