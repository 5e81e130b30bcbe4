#include "mail/MailServices.h"

#include "platform/InstallSettings.h"
#include "platform/ProgramFolder.h"

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString serverKey = u"server"_s;
const QString portKey = u"port"_s;
const QString proxyKey = u"proxy"_s;
const QString proxyHostKey = u"proxy_host"_s;
const QString proxyPortKey = u"proxy_port"_s;
const QString proxyStringKey = u"proxy_string"_s;

} // namespace

MailServices::MailServices(QString iniPath)
    : m_ini(std::move(iniPath))
{ }

MailServices MailServices::inProgramFolder()
{
    return MailServices(ProgramFolder::resolve(u"SMTP.ini"_s));
}

QStringList MailServices::names() const
{
    return m_ini.sections();
}

MailServerSettings MailServices::withFirstService(MailServerSettings settings) const
{
    const QStringList services = names();
    if (services.isEmpty()) {
        settings.host = InstallSettings::defaultSmtpHost();
        settings.port = defaultPort;
        return settings;
    }
    const QString &first = services.first();
    settings.host = m_ini.readString(first, serverKey, InstallSettings::defaultSmtpHost());
    settings.port = m_ini.readInteger(first, portKey, defaultPort);
    return settings;
}

MailServerSettings MailServices::service(const QString &name) const
{
    const MailServerSettings initial;
    MailServerSettings settings;
    settings.host = m_ini.readString(name, serverKey, InstallSettings::defaultSmtpHost());
    settings.port = m_ini.readInteger(name, portKey, defaultPort);
    settings.proxyUsage = m_ini.readBool(name, proxyKey, false);
    settings.proxyHost = m_ini.readString(name, proxyHostKey, {});
    settings.proxyPort = m_ini.readInteger(name, proxyPortKey, defaultProxyPort);
    settings.proxyString = m_ini.readString(name, proxyStringKey, initial.proxyString);
    return settings;
}

void MailServices::add(const NewMailService &service)
{
    if (service.name.isEmpty())
        return;
    // The service that the new one replaces is looked up by its server, not by its name.
    if (m_ini.sectionExists(service.server))
        m_ini.eraseSection(service.server);
    m_ini.writeString(service.name, serverKey, service.server);
    m_ini.writeInteger(service.name, portKey, wholeNumber(service.port, defaultPort));
    if (service.proxy) {
        m_ini.writeBool(service.name, proxyKey, true);
        m_ini.writeString(service.name, proxyHostKey, service.proxyHost);
        m_ini.writeInteger(service.name, proxyPortKey, wholeNumber(service.proxyPort, defaultProxyPort));
        m_ini.writeString(service.name, proxyStringKey, service.proxyString);
    }
    m_ini.flush();
}

int MailServices::wholeNumber(const QString &text, int defaultValue)
{
    return IniFile::parseInteger(text).value_or(defaultValue);
}
