/*
 * Builds the commands of an SMTP exchange and decides from the bytes received whether each one has
 * been answered; it does no input or output and keeps no state between calls. The builders pair
 * each text to write with the one reply code that completes it, in the order the steps must run.
 * judge(), stepReplySize() and extensions() parse from the start of the received text on every
 * call, so they need everything since the step's command, not just the newest bytes. The result of
 * extensions() goes to authMechanism(), whose choice selects the branch in authSteps().
 */
#include "mail/SmtpDialogue.h"

#include "mail/MailMessage.h"
#include "mail/MimeCoding.h"
#include "mail/SmtpReplyParser.h"
#include "platform/Cp1251.h"

namespace {

QByteArray commandLine(QByteArrayView text)
{
    // CR LF is added after the filtering, so callers pass the bare text without a line end.
    return MimeCoding::withoutControls(text) + "\r\n";
}

} // namespace

QList<SmtpDialogue::Step> SmtpDialogue::connectSteps(const MailServerSettings &settings, const QString &localHostName)
{
    QList<Step> steps;
    // Through a proxy there is no separate greeting step: the proxy command's own step already
    // waits for the server's 220. Adding greetingStep() there would wait for a second 220.
    if (settings.proxyUsage) {
        steps.append(proxyGreetingStep());
        steps.append(proxyCommandStep(settings));
    } else {
        steps.append(greetingStep());
    }
    steps.append({ commandLine("HELO " + Cp1251::encode(localHostName)), 250, false });
    return steps;
}

SmtpDialogue::Step SmtpDialogue::proxyGreetingStep()
{
    return { {}, 0, false };
}

SmtpDialogue::Step SmtpDialogue::proxyCommandStep(const MailServerSettings &settings)
{
    return { proxyCommand(settings), 220, false };
}

SmtpDialogue::Step SmtpDialogue::greetingStep()
{
    return { {}, 220, false };
}

SmtpDialogue::Step SmtpDialogue::ehloStep(const QString &localHostName)
{
    return { commandLine("EHLO " + Cp1251::encode(localHostName)), 250, false };
}

SmtpDialogue::Step SmtpDialogue::startTlsStep()
{
    return { commandLine("STARTTLS"), 220, false };
}

QList<SmtpDialogue::Step> SmtpDialogue::authSteps(
    QByteArrayView mechanism, const QString &login, const QString &password)
{
    const QByteArray user = login.toUtf8();
    const QByteArray secret = password.toUtf8();
    // The NUL separators are inside the Base64, so commandLine() sees only printable text: login
    // "ab" with password "cd" gives "AGFiAGNk". Any mechanism other than PLAIN falls through to
    // LOGIN.
    if (mechanism == "PLAIN")
        return { { commandLine("AUTH PLAIN " + ('\0' + user + '\0' + secret).toBase64()), 235, false } };
    return {
        { commandLine("AUTH LOGIN"), 334, false },
        { commandLine(user.toBase64()), 334, false },
        { commandLine(secret.toBase64()), 235, false },
    };
}

QList<SmtpDialogue::Step> SmtpDialogue::sendSteps(const MailMessage &message, const QByteArray &wire)
{
    QList<Step> steps;
    steps.append({ commandLine("MAIL FROM: <" + message.envelopeSender() + '>'), 250, false });
    const QList<QByteArray> recipients = message.envelopeRecipients();
    // All recipients come before DATA, so a refused one stops the exchange before the message goes
    // out.
    for (const QByteArray &recipient : recipients)
        steps.append({ commandLine("RCPT TO: <" + recipient + '>'), 250, false });
    steps.append({ commandLine("DATA"), 354, false });
    // The data block does not go through commandLine(), since its line ends belong to the message
    // and it brings its own end mark.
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
    // A single pass, so text put in for a placeholder is not searched again. "%h%:%p%" with host
    // "a.b" and port 25 becomes "a.b:25"; a lone "%" is copied as it is.
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QStringView rest = QStringView(pattern).sliced(i);
        if (rest.startsWith(u"%h%")) {
            line += settings.host;
            // Two here and one from the loop skip the three characters of the placeholder.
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
    // The block follows the DATA line, so its first byte already starts a line and a dot there is
    // doubled too.
    bool lineStart = true;
    for (const char c : wire) {
        if (lineStart && c == '.')
            block += '.';
        block += c;
        lineStart = c == '\n';
    }
    // The end mark counts only at the start of a line. ".a" becomes "..a", CR LF, ".", CR LF;
    // empty data gives just the end mark.
    if (!lineStart)
        block += "\r\n";
    block += ".\r\n";
    return block;
}

SmtpDialogue::Verdict SmtpDialogue::judge(const Step &step, QByteArrayView received)
{
    // A proxy's greeting has no code to parse, so a line feed at the end of the text completes it,
    // and only unfinished text can be too long.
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
            // After "150 x" and its CR LF, pos moves on by 7 and the next reply is judged; if
            // nothing follows yet, the step waits.
            if (result.reply.code < 200) {
                pos += result.size;
                continue;
            }
            return result.reply.code == step.expectedCode ? Verdict::Succeeded : Verdict::Failed;
        }
    }
}

qsizetype SmtpDialogue::stepReplySize(QByteArrayView received)
{
    qsizetype pos = 0;
    for (;;) {
        const SmtpReplyParser::Result result = SmtpReplyParser::parse(received.sliced(pos));
        // Incomplete or unreadable text is not counted, so the result covers complete replies only
        // and is 0 for a greeting without a code.
        if (result.status != SmtpReplyParser::Status::Complete)
            return pos;
        pos += result.size;
        if (result.reply.code >= 200)
            return pos;
    }
}

SmtpDialogue::Extensions SmtpDialogue::extensions(QByteArrayView received)
{
    Extensions offered;
    qsizetype pos = 0;
    for (;;) {
        const SmtpReplyParser::Result result = SmtpReplyParser::parse(received.sliced(pos));
        if (result.status != SmtpReplyParser::Status::Complete)
            return offered;
        pos += result.size;
        if (result.reply.code < 200)
            continue;
        // Each line after the first: "250-KEYWORD params" or "250 KEYWORD params".
        for (qsizetype i = 1; i < result.reply.lines.size(); ++i) {
            const QByteArray &line = result.reply.lines[i];
            // Four characters are the code and its separator, so a line this short names no
            // extension.
            if (line.size() <= 4)
                continue;
            const QList<QByteArray> words = line.sliced(4).simplified().toUpper().split(' ');
            const QByteArray &keyword = words.first();
            if (keyword == "STARTTLS") {
                offered.startTls = true;
            } else if (keyword == "AUTH" || keyword.startsWith("AUTH=")) {
                QList<QByteArray> mechanisms = words.mid(1);
                // In "AUTH=LOGIN PLAIN" the first mechanism is joined to the keyword, so it is cut
                // off and put back in front: LOGIN, PLAIN.
                if (keyword.startsWith("AUTH="))
                    mechanisms.prepend(keyword.sliced(5));
                for (const QByteArray &mechanism : std::as_const(mechanisms)) {
                    const QString name = QString::fromLatin1(mechanism);
                    // A server may send both forms of the AUTH line, so repeats are dropped, as is
                    // the empty name that a bare "AUTH=" leaves.
                    if (!name.isEmpty() && !offered.authMechanisms.contains(name))
                        offered.authMechanisms.append(name);
                }
            }
        }
        return offered;
    }
}

std::optional<QByteArray> SmtpDialogue::authMechanism(const Extensions &extensions)
{
    // The order of this list sets the preference, whatever order the server used.
    for (const char *mechanism : { "PLAIN", "LOGIN" }) {
        if (extensions.authMechanisms.contains(QLatin1StringView(mechanism)))
            return QByteArray(mechanism);
    }
    return std::nullopt;
}
