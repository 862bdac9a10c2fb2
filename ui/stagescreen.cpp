/*
 * Turns a command-line word into a stage choice, and that choice plus the current screens into a
 * screen index.
 */
#include "ui/stagescreen.h"

std::optional<StageChoice> StageChoice::parse(const QString &text)
{
    if (text == QLatin1String("auto"))
        return StageChoice{Kind::Auto, 0};
    if (text == QLatin1String("off"))
        return StageChoice{Kind::Off, 0};
    bool number = false;
    const int screen = text.toInt(&number);
    // Digits only: "+2" or " 2" is a mistake worth telling about.
    if (number && screen >= 1 && !text.isEmpty() && text.front().isDigit())
        return StageChoice{Kind::Screen, screen};
    return std::nullopt;
}

int stageScreen(const StageChoice &choice, int screenCount, int operatorScreen)
{
    switch (choice.kind) {
    case StageChoice::Kind::Off:
        return -1;
    case StageChoice::Kind::Screen: {
        // Choice 2 is index 1. With one screen listed, 1 < 1 fails and the answer is -1: a
        // numbered choice never falls back to another screen.
        const int index = choice.screen - 1;
        return index < screenCount && index != operatorScreen ? index : -1;
    }
    case StageChoice::Kind::Auto:
        break;
    }
    for (int index = 0; index < screenCount; ++index)
        if (index != operatorScreen)
            return index;
    return -1;
}
