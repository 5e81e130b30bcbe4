#include "mail/SmtpClient.h"

#include "mail/MailMessage.h"
#include "platform/Cp1251.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QPointer>
#include <QSysInfo>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// Bytes the socket may hold unread; replies are small, so this only bounds a flooding server.
constexpr qint64 readBufferLimit = 1024 * 1024;

} // namespace

SmtpClient::SmtpClient(QObject *parent)
    : QObject(parent)
    , m_localHostName(QSysInfo::machineHostName())
    , m_socket(new QTcpSocket(this))
{
    // The program has its proxy setting of its own; the system's must not apply to SMTP.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_socket->setReadBufferSize(readBufferLimit);
}

SmtpClient::~SmtpClient()
{
    if (m_waitLoop)
        m_waitLoop->exit();
}

void SmtpClient::setServerSettings(const MailServerSettings &settings)
{
    m_settings = settings;
}

void SmtpClient::setTimeOutSeconds(int seconds)
{
    m_timeOutSeconds = qMax(1, seconds);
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
    return m_open && m_socket->state() == QAbstractSocket::ConnectedState;
}

QString SmtpClient::lastReply() const
{
    return Cp1251::decode(m_received);
}

bool SmtpClient::connectToServer()
{
    if (m_busy)
        return false;
    m_lastError.clear();
    if (isOpen()) {
        m_lastError = u"Соединение с сервером уже открыто"_s;
        return false;
    }
    if (m_settings.host.isEmpty()) {
        m_lastError = u"Не указан сервер SMTP"_s;
        return false;
    }
    closeConnection();
    // The settings in force when connecting hold for the whole connection step.
    const MailServerSettings settings = m_settings;
    const QString localHostName = m_localHostName;
    const QString &host = settings.proxyUsage ? settings.proxyHost : settings.host;
    const int port = settings.proxyUsage ? settings.proxyPort : settings.port;
    if (host.isEmpty() || port < 1 || port > 65535) {
        m_lastError = u"Неверный адрес сервера: %1:%2"_s.arg(host).arg(port);
        return false;
    }

    m_busy = true;
    m_received.clear();
    m_socket->connectToHost(host, static_cast<quint16>(port));
    Outcome outcome = await([this] {
        return m_socket->state() == QAbstractSocket::ConnectedState ? SmtpDialogue::Verdict::Succeeded
                                                                    : SmtpDialogue::Verdict::Waiting;
    });
    if (outcome == Outcome::Succeeded)
        outcome = runSteps(SmtpDialogue::connectSteps(settings, localHostName));
    if (outcome == Outcome::Abandoned)
        return false;
    m_busy = false;
    if (outcome != Outcome::Succeeded) {
        closeConnection();
        return false;
    }
    m_open = true;
    return true;
}

bool SmtpClient::sendMessage(const MailMessage &message)
{
    if (m_busy)
        return false;
    m_lastError.clear();
    if (!isOpen()) {
        m_lastError = u"Нет соединения с сервером"_s;
        return false;
    }
    // An address that the code page cannot carry would reach another mailbox: nothing is sent.
    if (const std::optional<QString> problem = message.addressProblem()) {
        m_lastError = *problem;
        return false;
    }
    m_busy = true;
    const QByteArray wire = message.toWire(MailMessage::Stamp::make(m_socket->localAddress()));
    const Outcome outcome = runSteps(SmtpDialogue::sendSteps(message, wire));
    if (outcome == Outcome::Abandoned)
        return false;
    m_busy = false;
    return outcome == Outcome::Succeeded;
}

bool SmtpClient::quit()
{
    if (m_busy)
        return false;
    m_lastError.clear();
    if (!isOpen()) {
        // The server may have closed the connection meanwhile; make the socket ready for the next one.
        if (m_open)
            closeConnection();
        return false;
    }
    m_busy = true;
    const Outcome outcome = runSteps(SmtpDialogue::quitSteps());
    if (outcome == Outcome::Abandoned)
        return false;
    m_busy = false;
    closeConnection();
    return outcome == Outcome::Succeeded;
}

SmtpClient::Outcome SmtpClient::runSteps(const QList<SmtpDialogue::Step> &steps)
{
    for (const SmtpDialogue::Step &step : steps) {
        if (!step.command.isEmpty()) {
            if (m_socket->state() != QAbstractSocket::ConnectedState) {
                m_lastError = u"Сервер закрыл соединение"_s;
                return Outcome::Failed;
            }
            // Whatever came unasked before the command is no reply to it.
            if (m_socket->isReadable())
                m_socket->readAll();
            m_received.clear();
            if (step.isData) {
                const Outcome written = writeData(step.command);
                if (written != Outcome::Succeeded)
                    return written;
            } else {
                m_socket->write(step.command);
            }
        }
        const Outcome outcome = await([this, &step] { return SmtpDialogue::judge(step, m_received); });
        if (outcome != Outcome::Succeeded)
            return outcome;
    }
    return Outcome::Succeeded;
}

SmtpClient::Outcome SmtpClient::writeData(const QByteArray &data)
{
    const qint64 total = data.size();
    if (total <= m_packetSize) {
        m_socket->write(data);
        return Outcome::Succeeded;
    }
    const QPointer<SmtpClient> self(this);
    emit progress(total, 0);
    if (!self)
        return Outcome::Abandoned;
    for (qint64 written = 0; written < total;) {
        const qint64 piece = qMin<qint64>(m_packetSize, total - written);
        m_socket->write(data.constData() + written, piece);
        written += piece;
        const Outcome outcome = await([this] {
            return m_socket->bytesToWrite() == 0 ? SmtpDialogue::Verdict::Succeeded : SmtpDialogue::Verdict::Waiting;
        });
        if (outcome != Outcome::Succeeded)
            return outcome;
        emit progress(total, written);
        if (!self)
            return Outcome::Abandoned;
    }
    return Outcome::Succeeded;
}

SmtpClient::Outcome SmtpClient::await(const std::function<SmtpDialogue::Verdict()> &verdict)
{
    const QPointer<SmtpClient> self(this);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    SmtpDialogue::Verdict state = SmtpDialogue::Verdict::Waiting;

    QString failure;

    const auto finish = [&](SmtpDialogue::Verdict result, const QString &why = {}) {
        state = result;
        failure = why;
        loop.quit();
    };
    // Why the connection brings nothing more.
    const auto lostText = [this] {
        return m_socket->error() == QAbstractSocket::RemoteHostClosedError
                || m_socket->error() == QAbstractSocket::UnknownSocketError
            ? u"Сервер закрыл соединение"_s
            : m_socket->errorString();
    };
    // A reply that fails the step, in words.
    const auto refusalText = [this] {
        const QString reply = lastReply().trimmed();
        return reply.isEmpty() ? u"Сервер ответил не так, как ожидалось"_s : u"Сервер ответил: %1"_s.arg(reply);
    };
    // Looks at what has come; a connection that is gone can bring nothing more.
    const auto check = [&] {
        if (state != SmtpDialogue::Verdict::Waiting)
            return;
        takeIncoming();
        const SmtpDialogue::Verdict result = verdict();
        if (result == SmtpDialogue::Verdict::Failed)
            finish(result, refusalText());
        else if (result != SmtpDialogue::Verdict::Waiting)
            finish(result);
        else if (m_socket->state() == QAbstractSocket::UnconnectedState)
            finish(SmtpDialogue::Verdict::Failed, lostText());
    };
    const auto connectionLost = [&] {
        if (state != SmtpDialogue::Verdict::Waiting)
            return;
        takeIncoming();
        const SmtpDialogue::Verdict result = verdict();
        if (result == SmtpDialogue::Verdict::Waiting)
            finish(SmtpDialogue::Verdict::Failed, lostText());
        else if (result == SmtpDialogue::Verdict::Failed)
            finish(result, refusalText());
        else
            finish(result);
    };
    connect(m_socket, &QAbstractSocket::connected, &loop, check);
    connect(m_socket, &QIODevice::readyRead, &loop, check);
    connect(m_socket, &QIODevice::bytesWritten, &loop, check);
    connect(m_socket, &QAbstractSocket::disconnected, &loop, connectionLost);
    connect(m_socket, &QAbstractSocket::errorOccurred, &loop, connectionLost);
    connect(&timer, &QTimer::timeout, &loop,
        [&] { finish(SmtpDialogue::Verdict::Failed, u"Сервер не ответил за %1 с"_s.arg(m_timeOutSeconds)); });

    check();
    if (state == SmtpDialogue::Verdict::Waiting) {
        timer.start(std::chrono::seconds(m_timeOutSeconds));
        m_waitLoop = &loop;
        loop.exec();
        if (!self)
            return Outcome::Abandoned;
        m_waitLoop = nullptr;
    }
    if (state != SmtpDialogue::Verdict::Succeeded && m_lastError.isEmpty())
        m_lastError = failure;
    return state == SmtpDialogue::Verdict::Succeeded ? Outcome::Succeeded : Outcome::Failed;
}

void SmtpClient::takeIncoming()
{
    if (m_socket->isReadable())
        m_received += m_socket->readAll();
}

void SmtpClient::closeConnection()
{
    m_open = false;
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
}
