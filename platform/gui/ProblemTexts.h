#pragma once

#include "platform/SettingsProblem.h"

#include <QString>

// What the window tells the user about problems that the platform layer reports as facts: a settings
// store that cannot be used, a file that another copy of the program is changing.
namespace ProblemTexts {
// The notice of a store that cannot be used, naming the file and what is wrong with it.
QString settingsStore(const SettingsProblem &problem);
// The error of a change that waited too long for another copy of the program to finish its change
// of the file: names the file and says that nothing was changed.
QString fileBusy(const QString &path);
} // namespace ProblemTexts
