/*
 * Takes one letter through connecting, sending and disconnecting on a client it does not own,
 * reporting as it goes. A refusal, where the client returns false, is kept as text and an
 * exception is kept as it is, so that both pass through the same disconnecting steps. Only after
 * these does send() rethrow, report the refusal or report success.
 */
#include "mail/LetterSending.h"

#include "mail/MailMessage.h"
#include "mail/SmtpClient.h"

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
    const auto logReply = [&] { report.reply(m_client->lastReply()); };

    report.status(initialising);
    // Outside the try block: an exception from prepare() leaves at once, before a connection is
    // attempted and without the disconnecting steps.
    const MailMessage message = prepare();

    std::exception_ptr failure;
    QString notDelivered;
    try {
        report.status(connecting);
        const bool connected = m_client->connectToServer();
        if (connected && !m_client->encryptionSummary().isEmpty())
            report.reply(m_client->encryptionSummary());
        logReply();
        if (!connected) {
            notDelivered = u"Нет соединения с сервером: "_s + m_client->lastError();
        } else {
            report.status(sending);
            const bool sent = m_client->sendMessage(message);
            logReply();
            if (!sent)
                notDelivered = u"Письмо не принято: "_s + m_client->lastError();
        }
    } catch (...) {
        // Held back until quit() has run; the rethrow then skips both closing statuses, done and
        // notSent.
        failure = std::current_exception();
    }

    // Whatever became of the sending, the connection is given up.
    report.status(disconnecting);
    logReply();
    report.dataDone();
    m_client->quit();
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
