#pragma once

#include "mail/MailServerSettings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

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

    // What a server offers in its reply to EHLO (RFC 5321 4.1.1.1): the lines after the first name
    // one extension each.
    struct Extensions
    {
        bool startTls = false;
        // The SASL mechanisms of "AUTH", in upper case.
        QStringList authMechanisms;
    };

    // Greeting and HELO; through a proxy, first the proxy's greeting and the proxy command.
    static QList<Step> connectSteps(const MailServerSettings &settings, const QString &localHostName);
    // The pieces of a connection that is encrypted or logs in, which the client puts together.
    static Step proxyGreetingStep();
    static Step proxyCommandStep(const MailServerSettings &settings);
    static Step greetingStep();
    static Step ehloStep(const QString &localHostName);
    static Step startTlsStep();
    // RFC 4954: "AUTH PLAIN" with the initial response, or "AUTH LOGIN" and its two answers; the login
    // and the password in UTF-8.
    static QList<Step> authSteps(QByteArrayView mechanism, const QString &login, const QString &password);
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
    // The bytes of the replies that ended a step (the preliminary ones and the final one); what
    // follows them came unasked.
    static qsizetype stepReplySize(QByteArrayView received);

    // The extensions of the final reply to EHLO in the text received.
    static Extensions extensions(QByteArrayView received);
    // The mechanism to log in with: PLAIN where offered, else LOGIN; none when neither is.
    static std::optional<QByteArray> authMechanism(const Extensions &extensions);
};
