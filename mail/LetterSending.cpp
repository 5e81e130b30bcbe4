#include "mail/LetterSending.h"

#include "mail/MailMessage.h"
#include "mail/SmtpClient.h"

#include <QPointer>

#include <exception>

using namespace Qt::Literals::StringLiterals;

const QString LetterSending::initialising = u"Инициализация"_s;
const QString LetterSending::connecting = u"Подключение..."_s;
const QString LetterSending::sending = u"Отправка..."_s;
const QString LetterSending::disconnecting = u"Отсоединение"_s;
const QString LetterSending::done = u"Готово"_s;
const QString LetterSending::notSent = u"Не отправлено"_s;

LetterSending::LetterSending(SmtpClient *client)
    : m_client(client)
{ }

void LetterSending::send(const std::function<MailMessage()> &prepare, const Report &report)
{
    // The client goes with its window, which may be closed while the client waits for the server.
    const QPointer<SmtpClient> client(m_client);
    const auto logReply = [&] { report.reply(client->lastReply()); };

    report.status(initialising);
    const MailMessage message = prepare();
    client->setTimeOutSeconds(replyTimeOutSeconds);

    std::exception_ptr failure;
    QString notDelivered;
    try {
        report.status(connecting);
        const bool connected = client->connectToServer();
        if (!client)
            return;
        logReply();
        if (!connected) {
            notDelivered = u"Нет соединения с сервером: "_s + client->lastError();
        } else {
            report.status(sending);
            const bool sent = client->sendMessage(message);
            if (!client)
                return;
            logReply();
            if (!sent)
                notDelivered = u"Письмо не принято: "_s + client->lastError();
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // Whatever became of the sending, the connection is given up.
    report.status(disconnecting);
    logReply();
    report.dataDone();
    client->quit();
    if (!client)
        return;
    if (failure)
        std::rethrow_exception(failure);
    if (!notDelivered.isEmpty()) {
        report.status(notSent);
        report.reply(notDelivered);
        return;
    }

    report.status(done);
    logReply();
}
