#include "mail/SmtpDialogue.h"

#include "mail/MailMessage.h"
#include "mail/MimeCoding.h"
#include "mail/SmtpReplyParser.h"
#include "platform/Cp1251.h"

namespace {

QByteArray commandLine(QByteArrayView text)
{
    return MimeCoding::withoutControls(text) + "\r\n";
}

} // namespace

QList<SmtpDialogue::Step> SmtpDialogue::connectSteps(const MailServerSettings &settings, const QString &localHostName)
{
    QList<Step> steps;
    if (settings.proxyUsage) {
        steps.append({ {}, 0, false });
        steps.append({ proxyCommand(settings), 220, false });
    } else {
        steps.append({ {}, 220, false });
    }
    steps.append({ commandLine("HELO " + Cp1251::encode(localHostName)), 250, false });
    return steps;
}

QList<SmtpDialogue::Step> SmtpDialogue::sendSteps(const MailMessage &message, const QByteArray &wire)
{
    QList<Step> steps;
    steps.append({ commandLine("MAIL FROM: <" + message.envelopeSender() + '>'), 250, false });
    const QList<QByteArray> recipients = message.envelopeRecipients();
    for (const QByteArray &recipient : recipients)
        steps.append({ commandLine("RCPT TO: <" + recipient + '>'), 250, false });
    steps.append({ commandLine("DATA"), 354, false });
    steps.append({ dataBlock(wire), 250, true });
    return steps;
}

QList<SmtpDialogue::Step> SmtpDialogue::quitSteps()
{
    return { { commandLine("QUIT"), 221, false } };
}

QByteArray SmtpDialogue::proxyCommand(const MailServerSettings &settings)
{
    const QString &pattern = settings.proxyString;
    QString line;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QStringView rest = QStringView(pattern).sliced(i);
        if (rest.startsWith(u"%h%")) {
            line += settings.host;
            i += 2;
        } else if (rest.startsWith(u"%p%")) {
            line += QString::number(settings.port);
            i += 2;
        } else {
            line += pattern[i];
        }
    }
    return commandLine(Cp1251::encode(line));
}

QByteArray SmtpDialogue::dataBlock(QByteArrayView wire)
{
    QByteArray block;
    block.reserve(wire.size() + wire.size() / 64 + 8);
    bool lineStart = true;
    for (const char c : wire) {
        if (lineStart && c == '.')
            block += '.';
        block += c;
        lineStart = c == '\n';
    }
    if (!lineStart)
        block += "\r\n";
    block += ".\r\n";
    return block;
}

SmtpDialogue::Verdict SmtpDialogue::judge(const Step &step, QByteArrayView received)
{
    if (step.expectedCode == 0) {
        if (received.endsWith('\n'))
            return Verdict::Succeeded;
        return received.size() > SmtpReplyParser::maxLineLength ? Verdict::Failed : Verdict::Waiting;
    }
    qsizetype pos = 0;
    for (;;) {
        const SmtpReplyParser::Result result = SmtpReplyParser::parse(received.sliced(pos));
        switch (result.status) {
        case SmtpReplyParser::Status::Incomplete:
            return Verdict::Waiting;
        case SmtpReplyParser::Status::Error:
            return Verdict::Failed;
        case SmtpReplyParser::Status::Complete:
            if (result.reply.code < 200) {
                pos += result.size;
                continue;
            }
            return result.reply.code == step.expectedCode ? Verdict::Succeeded : Verdict::Failed;
        }
    }
}
