#include "mail/SmtpClient.h"

#include "mail/MailMessage.h"
#include "platform/Cp1251.h"
#include "platform/net/NetFault.h"

#include <QSysInfo>
#include <QTcpSocket>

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

} // namespace

SmtpClient::SmtpClient(QObject *parent)
    : QObject(parent)
    , m_localHostName(QSysInfo::machineHostName())
    , m_session(ReplyParser::smtp)
{
    m_session.setTimeOuts(letterTimeOuts());
    m_session.socket().setReadBufferSize(readBufferLimit);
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

    m_session.received().clear();
    const bool connected = attempt([&] {
        m_session.open(host, static_cast<quint16>(port), false);
        runSteps(SmtpDialogue::connectSteps(settings, m_localHostName));
    });
    m_busy = false;
    if (!connected) {
        closeConnection();
        return false;
    }
    m_open = true;
    return true;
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
    } catch (const NetFault &fault) {
        if (fault.socketError == QAbstractSocket::SocketTimeoutError)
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
    m_session.close();
}
