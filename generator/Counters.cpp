/*
 * Raises a stored counter inside the caller's open change, or in a change of its own.
 */
#include "generator/Counters.h"

#include "platform/SettingsSchema.h"
#include "platform/SettingsStore.h"

#include <QString>

qint32 CounterUpdate(SettingsChange &change, const QString &keyPath)
{
    std::optional<SettingsKey> key = change.openKey(keyPath, true);
    if (!key)
        return 0;
    return key->incrementInteger(Settings::Person::count.nameText());
}

qint32 CounterUpdate(const SettingsStore &store, const QString &keyPath)
{
    SettingsChange change(store);
    const qint32 count = CounterUpdate(change, keyPath);
    // Runs even when the key could not be opened and the count is 0.
    change.commit();
    return count;
}
