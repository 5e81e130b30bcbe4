#include "generator/Counters.h"

#include "platform/SettingsStore.h"

#include <QString>

using namespace Qt::Literals::StringLiterals;

qint32 CounterUpdate(const SettingsStore &store, const QString &keyPath)
{
    std::optional<SettingsKey> key = store.openKey(keyPath, true);
    if (!key)
        return 0;
    return key->incrementInteger(u"Count"_s);
}
