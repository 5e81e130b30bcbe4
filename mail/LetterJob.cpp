/*
 * Runs one letter's sending on a JobThread while the object itself stays in the window's thread.
 * start() gives work() its own copies of the letter and the server; work() drives LetterSending
 * over a client on its stack and passes what is reported back through toWindow(). An error takes
 * the same way into m_error, which threadEnded() hands out. work() reads m_timeOuts in its own
 * thread, so they are to be set before start().
 */
#include "mail/LetterJob.h"

#include "mail/LetterSending.h"
#include "mail/SmtpClient.h"
#include "platform/GrumbexError.h"
#include "platform/JobThread.h"

#include <QScopeGuard>

#include <exception>

LetterJob::LetterJob(QObject *parent)
    : QObject(parent)
    , m_thread(new JobThread(this))
{
    // Five minutes for each reply, as mail servers may take over the end of the data.
    m_timeOuts.idle = std::chrono::minutes(5);
    connect(m_thread, &JobThread::finished, this, &LetterJob::threadEnded);
}

LetterJob::~LetterJob()
{
    // Deleted here rather than left to QObject, which would delete its children only after this
    // class's members are gone, while work() may still use them.
    delete m_thread;
}

bool LetterJob::isRunning() const
{
    return m_thread->isRunning();
}

void LetterJob::start(const MailMessage &message, const MailServerSettings &server)
{
    m_thread->start([this, message, server] { work(message, server); });
}

void LetterJob::cancel()
{
    m_thread->cancel();
}

void LetterJob::work(const MailMessage &message, const MailServerSettings &server)
{
    SmtpClient client;
    client.setServerSettings(server);
    client.setTimeOuts(m_timeOuts);
    connect(&client, &SmtpClient::progress, &client, [this](qint64 total, qint64 current) {
        m_thread->toWindow([this, total, current] { emit progress(total, current); });
    });
    m_thread->setCancelHandler([&client] { client.cancel(); });
    // Declared after the client, so it runs before the client is destroyed and the cancel handler
    // never refers to a dead one.
    const auto noMoreCancels = qScopeGuard([this] { m_thread->setCancelHandler(nullptr); });

    const LetterSending::Report report {
        [this](const QString &text) { m_thread->toWindow([this, text] { emit status(text); }); },
        [this](const QString &text) { m_thread->toWindow([this, text] { emit reply(text); }); },
        [this] { m_thread->toWindow([this] { emit dataDone(); }); },
    };
    QString error;
    try {
        LetterSending(&client).send([&message] { return message; }, report);
    } catch (const GrumbexError &failure) {
        error = failure.text();
    } catch (const std::exception &failure) {
        error = QString::fromLocal8Bit(failure.what());
    }
    // Set in the window's thread, where threadEnded() reads it; an empty text also clears the
    // error of an earlier sending.
    m_thread->toWindow([this, error] { m_error = error; });
}

void LetterJob::threadEnded()
{
    emit finished(m_error);
}
