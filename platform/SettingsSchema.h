#pragma once

#include "generated/InstallDefaults.h"

#include <QString>

// One value of the settings store: its name, its type (the parameter: a string, a 32-bit integer or
// a boolean) and what a reader takes when the value is absent.
template<typename T>
struct SettingsValue
{
    const char16_t *name;
    T absent;

    QString nameText() const { return QString::fromUtf16(name); }
    T absentValue() const { return absent; }
};

template<>
struct SettingsValue<QString>
{
    const char16_t *name;
    const char16_t *absent = u"";

    QString nameText() const { return QString::fromUtf16(name); }
    QString absentValue() const { return QString::fromUtf16(absent); }
};

// Every value of the settings store, by the key that holds it (SettingsKeys.h gives the keys' paths).
// The window, the synchronisation and the maker's signing tool read and write them through these.
namespace Settings {

// The program key: the total insult counter, the FTP proxy and the chosen mail server.
namespace Program {
inline constexpr SettingsValue<qint32> count { u"Count", 0 };
// The FTP proxy, as the last OK of the FTP proxy dialog left it: host and port are used only while
// "Proxy" is true, and always written with it.
inline constexpr SettingsValue<bool> proxy { u"Proxy", false };
inline constexpr SettingsValue<QString> proxyHost { u"Proxy Host" };
inline constexpr SettingsValue<qint32> proxyPort { u"Proxy Port", 23 };
// The chosen mail service, all six written together; each applied at start-up only when present.
inline constexpr SettingsValue<QString> mailHost { u"Mail Host" };
inline constexpr SettingsValue<qint32> mailPort { u"Mail Port", 25 };
inline constexpr SettingsValue<bool> mailProxy { u"Mail Proxy", false };
inline constexpr SettingsValue<QString> mailProxyHost { u"Mail Proxy Host" };
inline constexpr SettingsValue<qint32> mailProxyPort { u"Mail Proxy Port", 23 };
inline constexpr SettingsValue<QString> mailProxyString { u"Mail Proxy Str", u"%h% %p%" };
// Written with the six above: the chosen service's encryption (0 none, 1 STARTTLS, 2 TLS from the
// start), login and pinned certificate, and its name, under which its password is kept (the key
// "Mail Passwords"). A store that holds mail values without these had them from a copy that knew no
// encryption: none and no login.
inline constexpr SettingsValue<qint32> mailTls { u"Mail TLS", 0 };
inline constexpr SettingsValue<QString> mailLogin { u"Mail Login" };
inline constexpr SettingsValue<QString> mailTlsPin { u"Mail TLS Pin" };
inline constexpr SettingsValue<QString> mailService { u"Mail Service" };
} // namespace Program

// The profile key: the user's profile, all seven values written together by the profile dialog.
namespace Profile {
inline constexpr SettingsValue<QString> userName { u"UserName" };
// "Мужской", "Женский" or "Неизвестно".
inline constexpr SettingsValue<QString> sex { u"Sex" };
inline constexpr SettingsValue<QString> city { u"City" };
// The age field as shown: two digit places and " лет".
inline constexpr SettingsValue<QString> age { u"Age" };
inline constexpr SettingsValue<QString> call { u"Call" };
// Where the program came from, as text.
inline constexpr SettingsValue<QString> source { u"HINGXP" };
// Whether the synchronisation has taken this profile for the server's users list; a profile
// without it has not been sent.
inline constexpr SettingsValue<bool> sent { u"Sended", false };
} // namespace Profile

// A person key: the insults generated for one person.
namespace Person {
inline constexpr SettingsValue<qint32> count { u"Count", 0 };
} // namespace Person

// The installation key: values that override the installation settings chosen at build time.
namespace Installation {
inline constexpr SettingsValue<QString> authorMail { u"Author Mail", InstallDefaults::authorEmail };
inline constexpr SettingsValue<QString> smtpHost1 { u"SMTP Host 1", InstallDefaults::smtpHost1 };
inline constexpr SettingsValue<QString> smtpHost2 { u"SMTP Host 2", InstallDefaults::smtpHost2 };
inline constexpr SettingsValue<QString> smtpExampleHost { u"SMTP Example Host", InstallDefaults::smtpExampleHost };
inline constexpr SettingsValue<QString> ftpHost { u"FTP Host", InstallDefaults::ftpHost };
inline constexpr SettingsValue<qint32> ftpPort { u"FTP Port", InstallDefaults::ftpPort };
inline constexpr SettingsValue<QString> ftpUser { u"FTP User", InstallDefaults::ftpUser };
inline constexpr SettingsValue<QString> ftpPassword { u"FTP Password", InstallDefaults::ftpPassword };
// 0 plain, 1 encrypted when the server offers it, 2 encrypted or not at all; and the SHA-256 of the
// server's certificate when it is pinned.
inline constexpr SettingsValue<qint32> ftpTls { u"FTP TLS", InstallDefaults::ftpTls };
inline constexpr SettingsValue<QString> ftpTlsPin { u"FTP TLS Pin", InstallDefaults::ftpTlsPin };
inline constexpr SettingsValue<QString> updateKey { u"Update Key", InstallDefaults::updateKey };
inline constexpr SettingsValue<QString> siteAuthor { u"Site Author", InstallDefaults::siteAuthor };
inline constexpr SettingsValue<QString> siteDownload1 { u"Site Download 1", InstallDefaults::siteDownload1 };
inline constexpr SettingsValue<QString> siteDownload2 { u"Site Download 2", InstallDefaults::siteDownload2 };
inline constexpr SettingsValue<QString> siteFreeware { u"Site Freeware", InstallDefaults::siteFreeware };
inline constexpr SettingsValue<QString> siteDownload3 { u"Site Download 3", InstallDefaults::siteDownload3 };
} // namespace Installation

} // namespace Settings
