#pragma once

#include <QString>

// The keys of the settings store, by their full paths.
namespace SettingsKeys {
// The total insult counter, the FTP proxy settings and the chosen mail server.
inline QString program()
{
    return QStringLiteral("\\Software\\Tamzor\\Grumbex");
}
// The user's profile; its mere existence means that a profile has been saved.
inline QString profile()
{
    return program() + QStringLiteral("\\UserInfo");
}
// One person key per person an insult was generated for.
inline QString names()
{
    return program() + QStringLiteral("\\Names");
}
// The person key of the four name fields joined by "}" (the parts are not escaped).
inline QString person(const QString &personKeyName)
{
    return names() + u'\\' + personKeyName;
}
// The passwords of the mail services' logins, one string value per service, named by the service.
inline QString mailPasswords()
{
    return program() + QStringLiteral("\\Mail Passwords");
}
// Values that override the installation settings chosen at build time (the maker's servers and keys).
inline QString installation()
{
    return program() + QStringLiteral("\\Installation");
}
} // namespace SettingsKeys
