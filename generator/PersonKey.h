#pragma once

#include "generator/CurseBuilder.h"

// The name of a person's key in the settings store: the four name fields joined by "}", unescaped.
namespace PersonKey {
QString name(const PersonNames &names);
} // namespace PersonKey

// The four parts of a person key name: split at every "}", text after a fourth "}" dropped,
// missing parts empty.
PersonNames SplitPersonKey(const QString &personKeyName);
