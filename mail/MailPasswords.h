#pragma once

#include <QString>

class SettingsStore;

// The passwords of the mail services' logins. They are kept in the settings store, whose file only
// its user can read, as one value per service under the key "Mail Passwords", named by the service
// as "SMTP.ini" names it (letter case aside); never in "SMTP.ini", the program key or a log.
class MailPasswords
{
public:
    explicit MailPasswords(const SettingsStore &store);

    // The service's password; empty when none is kept or the store cannot be used.
    QString read(const QString &service) const;
    // Keeps the password for the service, replacing the one kept before. Throws GrumbexError naming
    // the service when the store cannot keep it.
    void keep(const QString &service, const QString &password) const;
    // Forgets the service's password, if one is kept.
    void forget(const QString &service) const;

private:
    const SettingsStore &m_store;
};
