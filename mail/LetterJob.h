#pragma once

#include "mail/MailMessage.h"
#include "mail/MailServerSettings.h"
#include "platform/net/NetTimeOuts.h"

#include <QObject>
#include <QString>

class JobThread;

// A letter's sending in a thread of its own, so that the window repaints and reacts, and a
// synchronisation goes on, while the mail server takes its time. The window starts it with the
// letter and the server, and follows it through the signals below, emitted in the window's thread.
// Destroying the job cancels the sending in progress and waits for its thread to end.
class LetterJob : public QObject
{
    Q_OBJECT

public:
    explicit LetterJob(QObject *parent = nullptr);
    ~LetterJob() override;

    bool isRunning() const;
    const NetTimeOuts &timeOuts() const { return m_timeOuts; }
    void setTimeOuts(const NetTimeOuts &timeOuts) { m_timeOuts = timeOuts; }

    // Sends the letter through the server; nothing while a letter is going.
    void start(const MailMessage &message, const MailServerSettings &server);
    // Gives the sending up: the step under way fails, and the connection is closed.
    void cancel();

signals:
    // The status of the step that begins now, and what the server answered in the step just done.
    void status(const QString &text);
    void reply(const QString &text);
    // While the letter's data go out (see SmtpClient::progress), and once they are out.
    void progress(qint64 total, qint64 current);
    void dataDone();
    // The sending is over and its thread has ended; `error` tells what ended it, empty when nothing
    // did (a letter the server refused ends with the status "Не отправлено", not with an error).
    void finished(const QString &error);

private:
    void work(const MailMessage &message, const MailServerSettings &server);
    void threadEnded();

    NetTimeOuts m_timeOuts;
    JobThread *m_thread;
    QString m_error;
};
