#pragma once

#include "mail/MailServerSettings.h"
#include "platform/IniFile.h"

#include <QString>
#include <QStringList>

// A mail service as the user enters it in the mail server dialog, every field as typed.
struct NewMailService
{
    QString name;
    QString server;
    QString port;
    bool proxy = false;
    QString proxyHost;
    QString proxyPort;
    QString proxyString;
    MailEncryption encryption = MailEncryption::None;
    QString login {};
    // Never written to the catalogue (MailPasswords keeps it).
    QString password {};
};

// The catalogue of mail services, "SMTP.ini" of the program folder: one section per service, named
// as the service menu shows it, with the entries server, port, proxy, proxy_host, proxy_port and
// proxy_string, and, for a service that is encrypted or logs in, tls (0 none, 1 STARTTLS, 2 TLS from
// the start), login and tls_pin (the SHA-256 of a pinned certificate). Never a password. Nothing is
// cached: every call reads the file anew.
class MailServices
{
public:
    // defaultHost is the SMTP host of a service whose entry names none (the installation's first).
    MailServices(QString iniPath, QString defaultHost);
    // The catalogue of the program folder.
    static MailServices inProgramFolder(QString defaultHost);

    static constexpr int defaultPort = 25;
    static constexpr int defaultProxyPort = 23;

    const QString &path() const { return m_ini.path(); }

    // The service names in file order; none when the file is missing.
    QStringList names() const;

    // The settings at start-up: host and port of the first service (the built-in default SMTP host
    // and port 25 for a missing entry), the proxy fields of `settings` kept as they are; the first
    // service's encryption, login and pin, and its name. A catalogue without any service gives the
    // built-in default SMTP host and port 25 as well, with no encryption and no login.
    MailServerSettings withFirstService(MailServerSettings settings) const;

    // All settings of the named service, each missing or unreadable entry (or a missing service)
    // giving its default: the built-in default SMTP host, 25, no proxy, no proxy host, 23, "%h% %p%",
    // no encryption, no login, no pin. A tls entry other than 0, 1 or 2 gives MailEncryption::Unknown,
    // which sends nothing, rather than a letter in clear. The name is the one given; no password.
    MailServerSettings service(const QString &name) const;

    // Adds the service, or rewrites the one of that name where it stands. The name is taken without
    // the blanks around it, as the file reads it back; nothing happens when nothing else is left.
    // A name that could not be read back as written (one holding "]", a control character or a
    // character the code page lacks) is refused with a GrumbexError that names the character,
    // before anything is written. Otherwise a section named like the server field is erased first; then the
    // service's server (as typed, also empty) and port (25 unless a whole number) are written and,
    // only when the proxy is checked, its proxy entries (the port 23 unless a whole number);
    // proxy entries already there stay when it is not. Likewise tls and login are written only for
    // an encrypted service, and stay as they were otherwise; tls_pin is never written (it is edited
    // by hand). A login without encryption is refused with a GrumbexError before anything is
    // written, as it could only go in clear. All of it is one rewrite of the file, made
    // under its lock: the file holds either the old catalogue or the new one. Throws GrumbexError
    // naming the file when the write fails (FileLock::BusyError when another copy keeps it busy);
    // the file is then as it was.
    void add(const NewMailService &service);

    // A field read as a whole number, as ini values are; anything else gives the default.
    static int wholeNumber(const QString &text, int defaultValue);

private:
    // The security entries of a section into the settings.
    void readSecurity(const QString &name, MailServerSettings &settings) const;

    IniFile m_ini;
    QString m_defaultHost;
};
