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
};

// The catalogue of mail services, "SMTP.ini" of the program folder: one section per service, named
// as the service menu shows it, with the entries server, port, proxy, proxy_host, proxy_port and
// proxy_string. Nothing is cached: every call reads the file anew.
class MailServices
{
public:
    explicit MailServices(QString iniPath);
    // The catalogue of the program folder.
    static MailServices inProgramFolder();

    static constexpr int defaultPort = 25;
    static constexpr int defaultProxyPort = 23;

    const QString &path() const { return m_ini.path(); }

    // The service names in file order; none when the file is missing.
    QStringList names() const;

    // The settings at start-up: host and port of the first service (the built-in default SMTP host
    // and port 25 for a missing entry), the proxy fields of `settings` kept as they are. A catalogue
    // without any service gives the built-in default SMTP host and port 25 as well.
    MailServerSettings withFirstService(MailServerSettings settings) const;

    // All six settings of the named service, each missing or unreadable entry (or a missing service)
    // giving its default: the built-in default SMTP host, 25, no proxy, no proxy host, 23, "%h% %p%".
    MailServerSettings service(const QString &name) const;

    // Adds the service, or rewrites the one of that name where it stands. The name is taken without
    // the blanks around it, as the file reads it back; nothing happens when nothing else is left.
    // A name that could not be read back as written (one holding "]", a control character or a
    // character the code page lacks) is refused with a GrumbexError that names the character,
    // before anything is written. Otherwise a section named like the server field is erased first; then the
    // service's server (as typed, also empty) and port (25 unless a whole number) are written and,
    // only when the proxy is checked, its proxy entries (the port 23 unless a whole number);
    // proxy entries already there stay when it is not. All of it is one rewrite of the file, made
    // under its lock: the file holds either the old catalogue or the new one. Throws GrumbexError
    // naming the file when the write fails (FileLock::BusyError when another copy keeps it busy);
    // the file is then as it was.
    void add(const NewMailService &service);

    // A field read as a whole number, as ini values are; anything else gives the default.
    static int wholeNumber(const QString &text, int defaultValue);

private:
    IniFile m_ini;
};
