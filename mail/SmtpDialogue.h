#pragma once

#include "mail/MailServerSettings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class MailMessage;

// The SMTP exchange as a series of steps, each a line to write and the reply that completes it,
// and the judgement of what the server has sent so far. Pure: the client writes, waits and asks.
class SmtpDialogue
{
public:
    struct Step
    {
        // Written first; empty when the step only waits (the greeting).
        QByteArray command;
        // The reply code that completes the step; 0 for any line of text (a proxy's greeting).
        int expectedCode = 0;
        // The letter's data, which goes out in pieces with progress.
        bool isData = false;
    };

    enum class Verdict { Waiting, Succeeded, Failed };

    // Greeting and HELO; through a proxy, first the proxy's greeting and the proxy command.
    static QList<Step> connectSteps(const MailServerSettings &settings, const QString &localHostName);
    // MAIL FROM, RCPT TO for every distinct recipient, DATA and the data itself.
    static QList<Step> sendSteps(const MailMessage &message, const QByteArray &wire);
    static QList<Step> quitSteps();

    // The proxy string with "%h%" replaced by the host and "%p%" by the port, ended by CR LF.
    static QByteArray proxyCommand(const MailServerSettings &settings);
    // The message as DATA sends it: every line that begins with "." gets another one, and the
    // end mark "." follows on a line of its own.
    static QByteArray dataBlock(QByteArrayView wire);

    // What the text received since the step's command means for the step: a complete reply with
    // the expected code completes it; preliminary replies (1xx) are passed over; any other
    // complete reply, or text that is no reply at all, fails it; otherwise the step waits on.
    static Verdict judge(const Step &step, QByteArrayView received);
};
