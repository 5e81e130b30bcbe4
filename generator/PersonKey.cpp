/*
 * Joins four name fields into one key string and splits such a string back into the fields.
 */
#include "generator/PersonKey.h"

namespace PersonKey {

QString name(const PersonNames &names)
{
    return names.first + u'}' + names.surname + u'}' + names.patronymic + u'}' + names.nickname;
}

} // namespace PersonKey

PersonNames SplitPersonKey(const QString &personKeyName)
{
    const QStringList parts = personKeyName.split(u'}');
    // For "a}b" the parts at 2 and 3 do not exist and come back empty.
    const auto part = [&parts](qsizetype i) { return i < parts.size() ? parts[i] : QString(); };
    return { part(0), part(1), part(2), part(3) };
}
