#include "mail/SmtpClient.h"

#include "mail/MailMessage.h"
#include "platform/Cp1251.h"
#include "platform/net/NetFault.h"
#include "platform/net/TlsPolicy.h"

#include <QSysInfo>
#include <QTcpSocket>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

// Thrown out of a wait by cancel().
struct Cancelled
{
};

// A step whose reply says no.
struct Refused
{
};

// The server refused the login.
struct LoginRefused
{
};

// The server does not offer what the service needs to go safely (STARTTLS, a login mechanism).
struct NotOffered
{
    QString why;
};

// Bytes the socket may hold unread; replies are small, so this only bounds a flooding server.
constexpr qint64 readBufferLimit = 1024 * 1024;

// Letters wait for each reply as long as mail servers may take over the end of the data.
NetTimeOuts letterTimeOuts()
{
    NetTimeOuts timeOuts;
    timeOuts.idle = std::chrono::minutes(5);
    return timeOuts;
}

QString secondsText(std::chrono::milliseconds time)
{
    return QString::number(double(time.count()) / 1000, 'g', 6);
}

// Why TLS could not be set up, in words for the user.
QString tlsProblem(const NetFault &fault, const QString &host)
{
    switch (fault.tls) {
    case TlsFailure::Untrusted:
        return u"Сертификату сервера нет доверия: он не заверен известным центром сертификации, просрочен "
               u"или отозван. Письмо не отправлено"_s;
    case TlsFailure::WrongHost:
        return u"Сертификат сервера выдан не для %1. Письмо не отправлено"_s.arg(host);
    case TlsFailure::PinMismatch:
        return u"Сертификат сервера не тот, что закреплён для службы (tls_pin). Письмо не отправлено"_s;
    case TlsFailure::Handshake:
    case TlsFailure::None:
        break;
    }
    return u"Не удалось установить шифрованное соединение: %1"_s.arg(fault.text);
}

} // namespace

SmtpClient::SmtpClient(QObject *parent)
    : QObject(parent)
    , m_localHostName(QSysInfo::machineHostName())
    , m_session(ReplyParser::smtp)
{
    m_session.setTimeOuts(letterTimeOuts());
    m_session.setReadBufferSize(readBufferLimit);
    m_session.setInterruption([this] {
        if (m_cancelled)
            throw Cancelled {};
    });
}

SmtpClient::~SmtpClient() = default;

void SmtpClient::setServerSettings(const MailServerSettings &settings)
{
    m_settings = settings;
}

void SmtpClient::setPacketSize(int bytes)
{
    m_packetSize = qMax(1, bytes);
}

void SmtpClient::setLocalHostName(const QString &name)
{
    m_localHostName = name;
}

bool SmtpClient::isOpen() const
{
    return m_open && m_session.isOpen();
}

QString SmtpClient::lastReply() const
{
    return Cp1251::decode(m_session.received());
}

void SmtpClient::cancel()
{
    m_cancelled = true;
}

bool SmtpClient::begin()
{
    if (m_busy.exchange(true))
        return false;
    m_lastError.clear();
    return true;
}

bool SmtpClient::connectToServer()
{
    if (m_busy)
        return false;
    m_cancelled = false;
    if (!begin())
        return false;
    const auto fail = [this](const QString &why) {
        m_lastError = why;
        m_busy = false;
        return false;
    };
    if (isOpen())
        return fail(u"Соединение с сервером уже открыто"_s);
    if (m_settings.host.isEmpty())
        return fail(u"Не указан сервер SMTP"_s);
    closeConnection();
    // The settings in force when connecting hold for the whole connection step.
    const MailServerSettings settings = m_settings;
    const QString &host = settings.proxyUsage ? settings.proxyHost : settings.host;
    const int port = settings.proxyUsage ? settings.proxyPort : settings.port;
    if (host.isEmpty() || port < 1 || port > 65535)
        return fail(u"Неверный адрес сервера: %1:%2"_s.arg(host).arg(port));
    if (const QString problem = settingsProblem(settings); !problem.isEmpty())
        return fail(problem);

    m_session.received().clear();
    m_encryptionSummary.clear();
    const bool connected = attempt([&] {
        if (settings.isPlain()) {
            m_session.setTlsPolicy(std::nullopt);
            m_session.open(host, static_cast<quint16>(port), false);
            runSteps(SmtpDialogue::connectSteps(settings, m_localHostName));
            return;
        }
        TlsPolicy policy;
        policy.pin = TlsPolicy::parsePin(settings.tlsPin).value_or(QByteArray());
        m_session.setTlsPolicy(policy);
        m_session.open(host, static_cast<quint16>(port), false);
        openSecured(settings);
    });
    m_busy = false;
    if (!connected) {
        closeConnection();
        return false;
    }
    m_open = true;
    return true;
}

QString SmtpClient::settingsProblem(const MailServerSettings &settings)
{
    if (settings.encryption == MailEncryption::Unknown)
        return u"Неизвестное шифрование: значение tls службы в SMTP.ini должно быть 0 (нет), 1 (STARTTLS) "
               u"или 2 (TLS с начала соединения)"_s;
    if (!settings.login.isEmpty() && settings.encryption == MailEncryption::None)
        return u"Логин и пароль передаются только по шифрованному соединению: выберите для службы шифрование"_s;
    if (!settings.login.isEmpty() && settings.password.isEmpty())
        return u"Для логина %1 не сохранён пароль: введите его в настройке службы"_s.arg(settings.login);
    if (settings.encryption != MailEncryption::None && !settings.tlsPin.isEmpty()
        && !TlsPolicy::parsePin(settings.tlsPin))
        return u"Закреплённый сертификат службы (tls_pin в SMTP.ini) записан неверно: нужен его SHA-256, "
               u"64 шестнадцатеричные цифры"_s;
    return {};
}

void SmtpClient::openSecured(const MailServerSettings &settings)
{
    const bool onConnect = settings.encryption == MailEncryption::OnConnect;
    if (settings.proxyUsage)
        runSteps({ SmtpDialogue::proxyGreetingStep() });
    if (onConnect) {
        // Through a proxy the server is reached as soon as the proxy has its command; its greeting
        // comes through TLS.
        if (settings.proxyUsage) {
            m_session.pump();
            m_session.received().clear();
            m_session.write(SmtpDialogue::proxyCommand(settings));
        }
        startTls(settings);
        runSteps({ SmtpDialogue::greetingStep() });
    } else {
        runSteps({ settings.proxyUsage ? SmtpDialogue::proxyCommandStep(settings) : SmtpDialogue::greetingStep() });
    }

    SmtpDialogue::Extensions offered = ehlo();
    if (!onConnect) {
        if (!offered.startTls)
            throw NotOffered { u"Сервер не предлагает шифрование (STARTTLS): письмо не отправлено без него"_s };
        runSteps({ SmtpDialogue::startTlsStep() });
        // What came after the server's "go ahead" was not asked for, and is no part of the encrypted
        // exchange: the handshake refuses it.
        m_session.received().remove(0, SmtpDialogue::stepReplySize(m_session.received()));
        startTls(settings);
        // What the server offered in clear no longer holds.
        offered = ehlo();
    }

    if (settings.login.isEmpty())
        return;
    const std::optional<QByteArray> mechanism = SmtpDialogue::authMechanism(offered);
    if (!mechanism)
        throw NotOffered { u"Сервер не предлагает вход по логину (AUTH PLAIN или LOGIN)"_s };
    try {
        runSteps(SmtpDialogue::authSteps(*mechanism, settings.login, settings.password));
    } catch (const Refused &) {
        throw LoginRefused {};
    }
}

SmtpDialogue::Extensions SmtpClient::ehlo()
{
    runSteps({ SmtpDialogue::ehloStep(m_localHostName) });
    return SmtpDialogue::extensions(m_session.received());
}

void SmtpClient::startTls(const MailServerSettings &settings)
{
    m_session.startTls(settings.host);
    if (m_session.tls())
        m_encryptionSummary = m_session.tls()->logLine();
}

bool SmtpClient::sendMessage(const MailMessage &message)
{
    if (!begin())
        return false;
    const auto over = [this](bool result) {
        m_busy = false;
        return result;
    };
    if (!isOpen()) {
        m_lastError = u"Нет соединения с сервером"_s;
        return over(false);
    }
    // An address that the code page cannot carry would reach another mailbox: nothing is sent.
    if (const std::optional<QString> problem = message.addressProblem()) {
        m_lastError = *problem;
        return over(false);
    }
    const QByteArray wire = message.toWire(MailMessage::Stamp::make(m_session.socket().localAddress()));
    return over(attempt([&] { runSteps(SmtpDialogue::sendSteps(message, wire)); }));
}

bool SmtpClient::quit()
{
    if (m_busy)
        return false;
    if (!isOpen() || m_cancelled) {
        // The server may have closed the connection meanwhile; make the socket ready for the next one.
        if (m_open || m_cancelled)
            closeConnection();
        m_lastError.clear();
        return false;
    }
    if (!begin())
        return false;
    const bool said = attempt([this] { runSteps(SmtpDialogue::quitSteps()); });
    m_busy = false;
    closeConnection();
    return said;
}

bool SmtpClient::attempt(const std::function<void()> &steps)
{
    try {
        steps();
        return true;
    } catch (const Refused &) {
        const QString reply = lastReply().trimmed();
        m_lastError = reply.isEmpty() ? u"Сервер ответил не так, как ожидалось"_s : u"Сервер ответил: %1"_s.arg(reply);
    } catch (const LoginRefused &) {
        m_lastError = u"Сервер не принял логин или пароль: %1"_s.arg(lastReply().trimmed());
    } catch (const NotOffered &missing) {
        m_lastError = missing.why;
    } catch (const NetFault &fault) {
        if (fault.tls != TlsFailure::None)
            m_lastError = tlsProblem(fault, m_settings.host);
        else if (fault.number == EPROTO)
            m_lastError = u"Сервер нарушил порядок обмена: %1"_s.arg(fault.text);
        else if (fault.socketError == QAbstractSocket::SocketTimeoutError)
            m_lastError = u"Сервер не ответил за %1 с"_s.arg(secondsText(m_session.timeOuts().idle));
        else if (fault.socketError == QAbstractSocket::RemoteHostClosedError
            || fault.socketError == QAbstractSocket::UnknownSocketError)
            m_lastError = u"Сервер закрыл соединение"_s;
        else
            m_lastError = fault.text;
    } catch (const Cancelled &) {
        m_lastError = u"Отправка прервана"_s;
    }
    return false;
}

void SmtpClient::runSteps(const QList<SmtpDialogue::Step> &steps)
{
    for (const SmtpDialogue::Step &step : steps) {
        if (!step.command.isEmpty()) {
            if (!m_session.isOpen())
                throw NetFault::of(m_session.socket());
            // Whatever came unasked before the command is no reply to it.
            m_session.pump();
            m_session.received().clear();
            if (step.isData)
                writeData(step.command);
            else
                m_session.write(step.command);
        }
        awaitStep(step);
    }
}

void SmtpClient::writeData(const QByteArray &data)
{
    const qint64 total = data.size();
    ProgressWatch watch(m_session.timeOuts(), ProgressWatch::Kind::Transfer);
    if (total <= m_packetSize) {
        m_session.write(data);
        m_session.flush(watch);
        return;
    }
    emit progress(total, 0);
    for (qint64 written = 0; written < total;) {
        const qint64 piece = qMin<qint64>(m_packetSize, total - written);
        m_session.write(QByteArrayView(data).sliced(written, piece));
        m_session.flush(watch);
        written += piece;
        emit progress(total, written);
    }
}

void SmtpClient::awaitStep(const SmtpDialogue::Step &step)
{
    SmtpDialogue::Verdict verdict = SmtpDialogue::Verdict::Waiting;
    ProgressWatch watch(m_session.timeOuts(), ProgressWatch::Kind::Reply);
    try {
        m_session.waitUntil(
            [&] {
                verdict = SmtpDialogue::judge(step, m_session.received());
                return verdict != SmtpDialogue::Verdict::Waiting;
            },
            watch);
    } catch (const NetFault &) {
        // A connection that closed right after a complete reply still gave it.
        verdict = SmtpDialogue::judge(step, m_session.received());
        if (verdict == SmtpDialogue::Verdict::Waiting)
            throw;
    }
    if (verdict == SmtpDialogue::Verdict::Failed)
        throw Refused {};
}

void SmtpClient::closeConnection()
{
    m_open = false;
    m_encryptionSummary.clear();
    m_session.close();
}
