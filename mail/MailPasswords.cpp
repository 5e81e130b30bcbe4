#include "mail/MailPasswords.h"

#include "platform/GrumbexError.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"

using namespace Qt::Literals::StringLiterals;

MailPasswords::MailPasswords(const SettingsStore &store)
    : m_store(store)
{ }

QString MailPasswords::read(const QString &service) const
{
    const QString name = service.trimmed();
    const std::optional<SettingsKey> key = m_store.openKey(SettingsKeys::mailPasswords(), false);
    if (name.isEmpty() || !key || !key->valueExists(name))
        return {};
    return key->readString(name);
}

void MailPasswords::keep(const QString &service, const QString &password) const
{
    const QString name = service.trimmed();
    std::optional<SettingsKey> key = m_store.openKey(SettingsKeys::mailPasswords(), true);
    if (!key)
        throw GrumbexError(
            u"Пароль службы «%1» не сохранён: хранилище настроек %2 недоступно"_s.arg(name, m_store.databasePath()));
    key->writeString(name, password);
}

void MailPasswords::forget(const QString &service) const
{
    const QString name = service.trimmed();
    if (name.isEmpty())
        return;
    if (std::optional<SettingsKey> key = m_store.openKey(SettingsKeys::mailPasswords(), false))
        key->deleteValue(name);
}
