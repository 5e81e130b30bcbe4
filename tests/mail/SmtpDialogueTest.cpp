/*
 * Checks the client's side of an SMTP conversation as pure functions of bytes and settings, with
 * no socket involved. A step holds a command, the reply code that lets the dialogue go on and a
 * flag for message data; connectSteps, authSteps, sendSteps and quitSteps build lists of them, and
 * judge weighs the bytes received against one step. Tables cover the functions that turn one input
 * into one result. The plain tests compare whole step lists, since the order of commands matters
 * as much as their text. The tests share no state and can run in any order.
 */
#include "mail/SmtpDialogue.h"
#include "QtPrinters.h"
#include "mail/MailMessage.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

using Verdict = SmtpDialogue::Verdict;

struct JudgeCase
{
    // Also becomes part of the test's name, where GoogleTest accepts just letters, digits and
    // underscores and wants no duplicates within the table.
    const char *name;
    // A value of 0 stands for a step that takes any finished line, whether or not it starts with a
    // code.
    int expectedCode;
    // All that has arrived for the step so far, not just the newest piece, so a reply that came in
    // parts is judged as a whole.
    QByteArray received;
    Verdict verdict;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// JudgeCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const JudgeCase &c, std::ostream *out)
{
    *out << c.name;
}

class SmtpJudgeTable : public ::testing::TestWithParam<JudgeCase>
{
};

TEST_P(SmtpJudgeTable, Judges)
{
    const JudgeCase &c = GetParam();
    // The command is the same for each row, so the verdicts differ by expected code and received
    // bytes alone.
    EXPECT_EQ(SmtpDialogue::judge({ "X\r\n", c.expectedCode, false }, c.received), c.verdict);
}

// The match is by exact code, not by class: 354 fails a step that expects 250, although both are
// positive. A 1xx reply settles nothing and the next reply decides, so "110 hold on" alone waits,
// while "250 OK" after it succeeds and "554 no" fails. Text without a code fails at once when a
// code is expected, but with 0 it only needs its line end, and a bare LF will do.
INSTANTIATE_TEST_SUITE_P(Replies, SmtpJudgeTable,
    ::testing::Values(JudgeCase { "nothing_yet", 250, "", Verdict::Waiting },
        JudgeCase { "expected", 250, "250 OK\r\n", Verdict::Succeeded },
        JudgeCase { "expected_multi_line", 220, "220-hello\r\n220 ready\r\n", Verdict::Succeeded },
        JudgeCase { "first_line_only", 220, "220-hello\r\n", Verdict::Waiting },
        JudgeCase { "without_line_end", 220, "220 ready", Verdict::Waiting },
        JudgeCase { "permanent_error", 250, "550 no such user\r\n", Verdict::Failed },
        JudgeCase { "transient_error", 250, "451 try later\r\n", Verdict::Failed },
        JudgeCase { "other_positive_code", 250, "354 go ahead\r\n", Verdict::Failed },
        JudgeCase { "preliminary_then_waiting", 250, "110 hold on\r\n", Verdict::Waiting },
        JudgeCase { "preliminary_then_expected", 250, "110 hold on\r\n250 OK\r\n", Verdict::Succeeded },
        JudgeCase { "preliminary_then_error", 250, "110 hold on\r\n554 no\r\n", Verdict::Failed },
        JudgeCase { "garbage", 220, "Welcome!\r\n", Verdict::Failed },
        JudgeCase { "any_line", 0, "Proxy at your service\r\n", Verdict::Succeeded },
        JudgeCase { "any_line_bare_lf", 0, "login:\n", Verdict::Succeeded },
        JudgeCase { "any_line_unfinished", 0, "Proxy at", Verdict::Waiting }),
    [](const auto &row) { return std::string(row.param.name); });

struct ProxyCase
{
    const char *name;
    QString pattern;
    QString host;
    int port;
    // Includes the CRLF, which proxyCommand adds itself; the patterns contain none.
    QByteArray line;
};

void PrintTo(const ProxyCase &c, std::ostream *out)
{
    *out << c.name;
}

class ProxyCommandTable : public ::testing::TestWithParam<ProxyCase>
{
};

TEST_P(ProxyCommandTable, FillsInHostAndPort)
{
    MailServerSettings settings;
    settings.proxyString = GetParam().pattern;
    settings.host = GetParam().host;
    settings.port = GetParam().port;
    EXPECT_EQ(SmtpDialogue::proxyCommand(settings), GetParam().line);
}

// Inserted text is not searched for placeholders again: a host of "%p%" with port 7 gives "open
// %p% 7", not "open 7 7". A placeholder needs both percent signs, so the trailing "%h" stays as it
// is. CR and LF inside the host are dropped, because otherwise one setting could send a second
// command line. An empty pattern still sends an empty line.
INSTANTIATE_TEST_SUITE_P(Patterns, ProxyCommandTable,
    ::testing::Values(ProxyCase { "default", u"%h% %p%"_s, u"127.0.0.1"_s, 2525, "127.0.0.1 2525\r\n" },
        ProxyCase { "connect", u"CONNECT %h%:%p% HTTP/1.0"_s, u"smtp.example.org"_s, 25,
            "CONNECT smtp.example.org:25 HTTP/1.0\r\n" },
        ProxyCase { "repeated", u"%h%%p%%h%"_s, u"h"_s, 1, "h1h\r\n" },
        ProxyCase { "placeholder_text_in_host_stays", u"open %h% %p%"_s, u"%p%"_s, 7, "open %p% 7\r\n" },
        ProxyCase { "other_percent_signs", u"%x% 100% %h"_s, u"h"_s, 1, "%x% 100% %h\r\n" },
        ProxyCase { "line_breaks_removed", u"%h% %p%"_s, u"evil\r\nQUIT"_s, 25, "evilQUIT 25\r\n" },
        ProxyCase { "empty", QString(), u"h"_s, 25, "\r\n" }),
    [](const auto &row) { return std::string(row.param.name); });

// Turns each step into one string, so that a single comparison covers count, order, command, code
// and data flag. A step that sends nothing shows up as " -> 220", with nothing before the arrow.
QList<QByteArray> commands(const QList<SmtpDialogue::Step> &steps)
{
    QList<QByteArray> list;
    for (const SmtpDialogue::Step &step : steps)
        list.append(step.command + " -> " + QByteArray::number(step.expectedCode) + (step.isData ? " data" : ""));
    return list;
}

TEST(SmtpDialogue, ConnectsDirectlyOrThroughTheProxy)
{
    MailServerSettings settings;
    settings.host = u"smtp.example.org"_s;
    // The first step has an empty command because an SMTP server speaks first: the client waits
    // for the 220 greeting before it says HELO.
    EXPECT_EQ(commands(SmtpDialogue::connectSteps(settings, u"my-pc"_s)),
        (QList<QByteArray> { " -> 220", "HELO my-pc\r\n -> 250" }));

    // The same settings now take the other path. Proxy pattern and port keep their defaults, so
    // the "smtp.example.org 25" expected below pins those defaults too.
    settings.proxyUsage = true;
    // Two steps replace the silent wait for the greeting. The proxy may say anything in its first
    // line, hence code 0, and the 220 then answers the proxy command, because the mail server's
    // greeting is the first thing to come through the opened connection.
    EXPECT_EQ(commands(SmtpDialogue::connectSteps(settings, u"my-pc"_s)),
        (QList<QByteArray> { " -> 0", "smtp.example.org 25\r\n -> 220", "HELO my-pc\r\n -> 250" }));
}

TEST(SmtpDialogue, SendsEnvelopeForEachDistinctRecipientThenTheData)
{
    MailMessage message;
    // The name is set but the address is empty, which has to give the null sender "<>" and must
    // not let the name slip into the envelope.
    message.setSender(u"Неизвестный"_s, {});
    message.addRecipient({}, u"a@example.org"_s);
    message.addRecipient({}, u"b@example.org"_s);
    // Repeats the first address, so three recipients have to yield two RCPT commands, in the order
    // of first appearance.
    message.addRecipient({}, u"a@example.org"_s);
    // The body is a lone dot, which would end the message early if sent as it is. The last step
    // expected below therefore carries ".." for it, followed by the real end line ".".
    const QByteArray wire = "Subject: x\r\n\r\n.\r\n";
    EXPECT_EQ(commands(SmtpDialogue::sendSteps(message, wire)),
        (QList<QByteArray> { "MAIL FROM: <>\r\n -> 250", "RCPT TO: <a@example.org>\r\n -> 250",
            "RCPT TO: <b@example.org>\r\n -> 250", "DATA\r\n -> 354", "Subject: x\r\n\r\n..\r\n.\r\n -> 250 data" }));
    EXPECT_EQ(commands(SmtpDialogue::quitSteps()), (QList<QByteArray> { "QUIT\r\n -> 221" }));
}

struct DataCase
{
    const char *name;
    QByteArray wire;
    QByteArray block;
};

void PrintTo(const DataCase &c, std::ostream *out)
{
    *out << c.name;
}

class DataBlockTable : public ::testing::TestWithParam<DataCase>
{
};

TEST_P(DataBlockTable, StuffsDotsAndEnds)
{
    EXPECT_EQ(SmtpDialogue::dataBlock(GetParam().wire), GetParam().block);
}

// A dot is doubled only at the start of a line, so "..x" becomes "...x" while "a.b" stays. The end
// mark must stand on its own line: "a" first gets a CRLF, but empty data does not, and gives just
// ".\r\n". In "dot_at_end" both rules apply, as the last line is a dot without a line end.
INSTANTIATE_TEST_SUITE_P(Data, DataBlockTable,
    ::testing::Values(DataCase { "plain", "a\r\nb\r\n", "a\r\nb\r\n.\r\n" }, DataCase { "empty", "", ".\r\n" },
        DataCase { "dot_line", "a\r\n.\r\nb\r\n", "a\r\n..\r\nb\r\n.\r\n" },
        DataCase { "two_dots", "..x\r\n", "...x\r\n.\r\n" }, DataCase { "dot_inside_line", "a.b\r\n", "a.b\r\n.\r\n" },
        DataCase { "dot_at_end", "a\r\n.", "a\r\n..\r\n.\r\n" }, DataCase { "no_final_line_end", "a", "a\r\n.\r\n" }),
    [](const auto &row) { return std::string(row.param.name); });

struct ExtensionsCase
{
    const char *name;
    QByteArray received;
    bool startTls;
    // In the order the server lists them and in upper case, including those the client cannot use.
    QStringList authMechanisms;
    // Null means that no offered mechanism is usable, which the test compares as "none".
    const char *mechanism; // the one chosen, or none
};

void PrintTo(const ExtensionsCase &c, std::ostream *out)
{
    *out << c.name;
}

class SmtpExtensionsTable : public ::testing::TestWithParam<ExtensionsCase>
{
};

TEST_P(SmtpExtensionsTable, ReadsWhatTheServerOffers)
{
    const ExtensionsCase &c = GetParam();
    const SmtpDialogue::Extensions offered = SmtpDialogue::extensions(c.received);
    EXPECT_EQ(offered.startTls, c.startTls);
    EXPECT_EQ(offered.authMechanisms, c.authMechanisms);
    const std::optional<QByteArray> mechanism = SmtpDialogue::authMechanism(offered);
    // Both sides replace a missing value by the same word, so one comparison also covers the case
    // that neither names a mechanism.
    EXPECT_EQ(mechanism.value_or("none"), QByteArray(c.mechanism ? c.mechanism : "none"));
}

// Keywords match in any case. PLAIN wins over LOGIN even where the server lists LOGIN first. The
// "AUTH=LOGIN" line beside "AUTH LOGIN" must not list the mechanism twice. Preliminary replies are
// skipped before the lines are read, and a reply whose last line is still to come offers nothing,
// even if STARTTLS has already been seen in it.
INSTANTIATE_TEST_SUITE_P(EhloReplies, SmtpExtensionsTable,
    ::testing::Values(ExtensionsCase { "nothing_offered", "250 mail.example.org\r\n", false, {}, nullptr },
        ExtensionsCase {
            "starttls_only", "250-mail.example.org\r\n250-SIZE 1000\r\n250 STARTTLS\r\n", true, {}, nullptr },
        ExtensionsCase { "plain_and_login", "250-mail.example.org\r\n250-AUTH LOGIN PLAIN CRAM-MD5\r\n250 8BITMIME\r\n",
            false, { u"LOGIN"_s, u"PLAIN"_s, u"CRAM-MD5"_s }, "PLAIN" },
        ExtensionsCase { "login_only_lower_case", "250-mail.example.org\r\n250-starttls\r\n250 auth login\r\n", true,
            { u"LOGIN"_s }, "LOGIN" },
        ExtensionsCase { "old_equals_form", "250-mail.example.org\r\n250-AUTH=LOGIN\r\n250 AUTH LOGIN\r\n", false,
            { u"LOGIN"_s }, "LOGIN" },
        ExtensionsCase { "no_mechanism_known", "250-mail.example.org\r\n250 AUTH CRAM-MD5 XOAUTH2\r\n", false,
            { u"CRAM-MD5"_s, u"XOAUTH2"_s }, nullptr },
        // The name on the first line is no extension, whatever it is called.
        ExtensionsCase { "a_host_named_starttls", "250-STARTTLS\r\n250 SIZE\r\n", false, {}, nullptr },
        ExtensionsCase { "after_a_preliminary_reply", "110 wait\r\n250-x\r\n250 STARTTLS\r\n", true, {}, nullptr },
        ExtensionsCase { "incomplete", "250-x\r\n250-STARTTLS\r\n", false, {}, nullptr }),
    [](const auto &row) { return std::string(row.param.name); });

TEST(SmtpDialogue, LogsInWithPlainInOneLineOrWithLoginInThree)
{
    const QList<SmtpDialogue::Step> plain = SmtpDialogue::authSteps("PLAIN", u"user"_s, u"secret"_s);
    // An assertion rather than an expectation, since the indexing below would run past the end of
    // a shorter list.
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain[0].command, "AUTH PLAIN AHVzZXIAc2VjcmV0\r\n");
    EXPECT_EQ(plain[0].expectedCode, 235);

    // LOGIN sends name and password as separate answers to the server's prompts. Hence 334, "go
    // on", is expected twice, and 235, "accepted", only after the password.
    const QList<SmtpDialogue::Step> login = SmtpDialogue::authSteps("LOGIN", u"пользователь"_s, u"пароль"_s);
    ASSERT_EQ(login.size(), 3);
    EXPECT_EQ(login[0].command, "AUTH LOGIN\r\n");
    EXPECT_EQ(login[0].expectedCode, 334);
    // Non-Latin credentials are encoded as UTF-8 before Base64; a conversion to Latin-1 would lose
    // these letters.
    EXPECT_EQ(login[1].command, u"пользователь"_s.toUtf8().toBase64() + "\r\n");
    EXPECT_EQ(login[1].expectedCode, 334);
    EXPECT_EQ(login[2].command, u"пароль"_s.toUtf8().toBase64() + "\r\n");
    EXPECT_EQ(login[2].expectedCode, 235);
}

// The size tells the caller where the bytes that answer the step end. Anything after that was sent
// without being asked for and must not pass for the answer to a later step.
TEST(SmtpDialogue, TheStepsRepliesEndWhereTheUnaskedBegin)
{
    EXPECT_EQ(SmtpDialogue::stepReplySize("220 go ahead\r\n"), 14);
    EXPECT_EQ(SmtpDialogue::stepReplySize("220 go ahead\r\n250 injected\r\n"), 14);
    // A preliminary reply counts as part of the step's answer: 10 bytes for "110 wait", 8 and 11
    // for the two lines of the 220 reply, 29 in all. The "X" is left over.
    EXPECT_EQ(SmtpDialogue::stepReplySize("110 wait\r\n220-go\r\n220 ahead\r\nX"), 29);
}

} // namespace
