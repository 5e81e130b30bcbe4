#include "mail/MailServices.h"

#include "platform/Cp1251.h"
#include "platform/GrumbexError.h"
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
const QString tlsKey = u"tls"_s;
const QString loginKey = u"login"_s;
const QString tlsPinKey = u"tls_pin"_s;

// A section name is read back trimmed, up to its first "]", from one line of 8-bit text: a name that
// would read back otherwise is refused, since every entry written under it would open a section of
// its own.
void checkServiceName(const QString &name)
{
    const auto refuse = [&name](char32_t c, const QString &why) {
        return GrumbexError(u"Название соединения «%1» нельзя записать в SMTP.ini: в нём есть знак %2%3. "
                            u"Уберите или замените этот знак."_s.arg(name, Cp1251::characterName(c), why));
    };
    if (const std::optional<char32_t> c = Cp1251::firstUnencodable(name))
        throw refuse(*c, u", которого нет в кодировке файла (windows-1251)"_s);
    for (const QChar c : name) {
        if (c == u']' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            throw refuse(c.unicode(), {});
    }
}

} // namespace

MailServices::MailServices(QString iniPath, QString defaultHost)
    : m_ini(std::move(iniPath))
    , m_defaultHost(std::move(defaultHost))
{ }

MailServices MailServices::inProgramFolder(QString defaultHost)
{
    return MailServices(ProgramFolder::resolve(u"SMTP.ini"_s), std::move(defaultHost));
}

QStringList MailServices::names() const
{
    return m_ini.sections();
}

MailServerSettings MailServices::withFirstService(MailServerSettings settings) const
{
    const QStringList services = names();
    if (services.isEmpty()) {
        settings.host = m_defaultHost;
        settings.port = defaultPort;
        return settings;
    }
    const QString &first = services.first();
    settings.host = m_ini.readString(first, serverKey, m_defaultHost);
    settings.port = m_ini.readInteger(first, portKey, defaultPort);
    readSecurity(first, settings);
    return settings;
}

void MailServices::readSecurity(const QString &name, MailServerSettings &settings) const
{
    const QString tls = m_ini.readString(name, tlsKey, {});
    settings.encryption
        = tls.isEmpty() ? MailEncryption::None : mailEncryptionOf(IniFile::parseInteger(tls).value_or(-1));
    settings.login = m_ini.readString(name, loginKey, {});
    settings.tlsPin = m_ini.readString(name, tlsPinKey, {});
    settings.service = name;
}

MailServerSettings MailServices::service(const QString &name) const
{
    const MailServerSettings initial;
    MailServerSettings settings;
    settings.host = m_ini.readString(name, serverKey, m_defaultHost);
    settings.port = m_ini.readInteger(name, portKey, defaultPort);
    settings.proxyUsage = m_ini.readBool(name, proxyKey, false);
    settings.proxyHost = m_ini.readString(name, proxyHostKey, {});
    settings.proxyPort = m_ini.readInteger(name, proxyPortKey, defaultProxyPort);
    settings.proxyString = m_ini.readString(name, proxyStringKey, initial.proxyString);
    readSecurity(name, settings);
    return settings;
}

void MailServices::add(const NewMailService &service)
{
    // Blanks around a section name are not part of it when the file is read.
    const QString name = service.name.trimmed();
    if (name.isEmpty())
        return;
    checkServiceName(name);
    if (!service.login.isEmpty() && service.encryption == MailEncryption::None)
        throw GrumbexError(u"Логин и пароль передаются только по шифрованному соединению: выберите шифрование "
                           u"или оставьте логин пустым."_s);
    // One change of the file: the service it replaces goes and the new one comes in one rewrite.
    IniFile ini(m_ini.path());
    // The service that the new one replaces is looked up by its server, not by its name.
    ini.eraseSectionIfExists(service.server);
    ini.writeString(name, serverKey, service.server);
    ini.writeInteger(name, portKey, wholeNumber(service.port, defaultPort));
    if (service.proxy) {
        ini.writeBool(name, proxyKey, true);
        ini.writeString(name, proxyHostKey, service.proxyHost);
        ini.writeInteger(name, proxyPortKey, wholeNumber(service.proxyPort, defaultProxyPort));
        ini.writeString(name, proxyStringKey, service.proxyString);
    }
    if (service.encryption != MailEncryption::None) {
        ini.writeInteger(name, tlsKey, int(service.encryption));
        ini.writeString(name, loginKey, service.login);
    }
    ini.flush();
}

int MailServices::wholeNumber(const QString &text, int defaultValue)
{
    return IniFile::parseInteger(text).value_or(defaultValue);
}
