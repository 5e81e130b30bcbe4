#pragma once

#include <QtGlobal>

class QString;
class SettingsChange;
class SettingsStore;

// Raises the insult counter `Count` of a key by one: the key is opened with creation, the counter
// (0 when absent) plus one is written back in one step that another running copy of the program
// cannot interleave with, and the new value is returned. A key that cannot be opened is neither read
// nor written, and the result is 0. Errors of the store (a `Count` of another type, a refused write)
// are thrown as GrumbexError.
// The key's creation and the new count are one change of the store.
qint32 CounterUpdate(const SettingsStore &store, const QString &keyPath);
// The same as a part of a larger change, which the caller commits.
qint32 CounterUpdate(SettingsChange &change, const QString &keyPath);
