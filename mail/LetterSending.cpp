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
    try {
        report.status(connecting);
        client->connectToServer();
        if (!client)
            return;
        logReply();
        report.status(sending);
        client->sendMessage(message);
        if (!client)
            return;
        logReply();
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

    report.status(done);
    logReply();
}
