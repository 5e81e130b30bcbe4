/*
 * Checks the bytes of outgoing letters: header fields, text coding, line folding, the data sent to
 * the server and the refusal of addresses. A letter test fills a MailMessage and turns it into
 * bytes with toWire() and a fixed stamp. It then compares the bytes, or decodes them with
 * MimeDecoder to see that a reader gets the original back. SmtpDialogue takes the same bytes and
 * makes the data block and the commands from them. The coding and folding functions of MimeCoding
 * also have tables of their own, without a message around them.
 */
#include "mail/MailMessage.h"
#include "MimeDecoder.h"
#include "QtPrinters.h"
#include "mail/MimeCoding.h"
#include "mail/SmtpDialogue.h"
#include "platform/Cp1251.h"
#include "platform/GrumbexError.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stamp::make() gives a new id on each call, so whole letters can be compared only with a fixed
// one. The offset is in seconds: 3 * 3600 = 10800 comes out as +0300. The id is held without the
// angle brackets that toWire() puts round it.
MailMessage::Stamp fixedStamp()
{
    MailMessage::Stamp stamp;
    stamp.date = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 3 * 3600);
    stamp.messageId = "20240305140709000.11.22@192.0.2.7";
    return stamp;
}

TEST(MailMessage, AsciiLetterOnTheWire)
{
    MailMessage message;
    message.addRecipient({}, u"petya@example.org"_s);
    message.setSender(u"Vasya Pupkin"_s, u"vasya@example.org"_s);
    message.setSubject(u"Hello"_s);
    message.setText(u"Hi there,\r\nbye."_s);

    // The text has no line break at its end; the CR LF after "bye." belongs to the boundary line
    // that follows. The text part sits in an alternative part inside the mixed one, and each is
    // closed by its boundary with two more hyphens. A recipient without a name still gets empty
    // quotes.
    EXPECT_EQ(message.toWire(fixedStamp()),
        QByteArray("From: \"Vasya Pupkin\" <vasya@example.org>\r\n"
                   "To: \"\" <petya@example.org>\r\n"
                   "Subject: Hello\r\n"
                   "Date: 05 Mar 2024 14:07:09 +0300\r\n"
                   "Message-ID: <20240305140709000.11.22@192.0.2.7>\r\n"
                   "MIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"=_Grumbex_Mixed\"\r\n"
                   "\r\n"
                   "This is a multipart message in mime format.\r\n"
                   "\r\n"
                   "--=_Grumbex_Mixed\r\n"
                   "Content-Type: multipart/alternative; boundary=\"=_Grumbex_Alternative\"\r\n"
                   "Content-Transfer-Encoding: 8bit\r\n"
                   "\r\n"
                   "--=_Grumbex_Alternative\r\n"
                   "Content-Type: text/plain; charset=\"windows-1251\"\r\n"
                   "Content-Transfer-Encoding: quoted-printable\r\n"
                   "\r\n"
                   "Hi there,\r\n"
                   "bye.\r\n"
                   "--=_Grumbex_Alternative--\r\n"
                   "\r\n"
                   "--=_Grumbex_Mixed--\r\n"));
}

// The letter as it leaves with the sender fields left as they are: a Cyrillic name, no address,
// a Cyrillic subject and (here) no text, so no MIME structure at all.
TEST(MailMessage, CyrillicNameAndSubjectAsEncodedWordsWithoutText)
{
    MailMessage message;
    message.addRecipient({}, u"drug@example.ru"_s);
    message.setSender(u"Неизвестный"_s, {});
    message.setSubject(u"Вот так я тебя люблю"_s);

    const QByteArray wire = message.toWire(fixedStamp());
    // The quotes stay outside the encoded word. Each Cyrillic letter is one windows-1251 byte, so
    // Н becomes =CD, and a blank becomes an underscore. With no text set the header ends after
    // Message-ID, without MIME fields.
    EXPECT_EQ(wire,
        QByteArray("From: \"=?windows-1251?Q?=CD=E5=E8=E7=E2=E5=F1=F2=ED=FB=E9?=\" <>\r\n"
                   "To: \"\" <drug@example.ru>\r\n"
                   "Subject: =?windows-1251?Q?=C2=EE=F2_=F2=E0=EA_=FF_=F2=E5=E1=FF_=EB=FE=E1=EB=FE?=\r\n"
                   "Date: 05 Mar 2024 14:07:09 +0300\r\n"
                   "Message-ID: <20240305140709000.11.22@192.0.2.7>\r\n"
                   "\r\n"));
    EXPECT_EQ(MimeDecoder::headerText(MimeDecoder::headerValue(wire, "From")), u"\"Неизвестный\" <>"_s);
    EXPECT_EQ(MimeDecoder::headerText(MimeDecoder::headerValue(wire, "Subject")), u"Вот так я тебя люблю"_s);
}

TEST(MailMessage, EmptySubjectLeavesTheFieldOut)
{
    MailMessage message;
    message.addRecipient({}, u"a@example.org"_s);
    message.setSender(u"A"_s, {});
    message.setText(u"text"_s);
    const QByteArray wire = message.toWire(fixedStamp());
    EXPECT_FALSE(wire.contains("Subject"));
    EXPECT_TRUE(wire.contains("\r\nMIME-Version: 1.0\r\n"));
}

TEST(MailMessage, CyrillicTextInQuotedPrintable)
{
    const QString text = u"Привет, друг!\r\n"
                         u"Ты = молодец \r\n"
                         u"\r\n"
                         u"Это очень длинная строка письма, которая никак не помещается в семьдесят шесть знаков"_s;
    MailMessage message;
    message.addRecipient({}, u"a@example.org"_s);
    message.setText(text);
    const QByteArray wire = message.toWire(fixedStamp());

    // The blank before a line break is coded as =20, since blanks at a line end may be lost on the
    // way. In the long line the part up to "пи" takes 73 characters. One more letter would make 76
    // and leave no room for the closing = within the limit of 76, so the break comes there.
    EXPECT_TRUE(wire.contains("Content-Type: text/plain; charset=\"windows-1251\"\r\n"
                              "Content-Transfer-Encoding: quoted-printable\r\n"
                              "\r\n"
                              "=CF=F0=E8=E2=E5=F2, =E4=F0=F3=E3!\r\n"
                              "=D2=FB =3D =EC=EE=EB=EE=E4=E5=F6=20\r\n"
                              "\r\n"
                              "=DD=F2=EE =EE=F7=E5=ED=FC =E4=EB=E8=ED=ED=E0=FF =F1=F2=F0=EE=EA=E0 =EF=E8=\r\n"))
        << wire.constData();
    const QList<QByteArray> lines = wire.split('\n');
    for (const QByteArray &line : lines)
        EXPECT_LE(line.size(), 77) << line.constData(); // 76 and the CR
    EXPECT_EQ(Cp1251::decode(MimeDecoder::textPart(wire)), text);
}

struct QuotedPrintableCase
{
    const char *name;
    QByteArray text;
    QByteArray encoded;
    QByteArray decoded; // what a reader gets back: the text with CR LF line breaks
};

void PrintTo(const QuotedPrintableCase &c, std::ostream *out)
{
    *out << c.name;
}

class QuotedPrintableTable : public ::testing::TestWithParam<QuotedPrintableCase>
{
};

TEST_P(QuotedPrintableTable, Encodes)
{
    EXPECT_EQ(MimeCoding::quotedPrintable(GetParam().text), GetParam().encoded);
    EXPECT_EQ(MimeDecoder::quotedPrintable(GetParam().encoded), GetParam().decoded);
}

// A broken line holds at most 75 characters and the = of the soft break: 80 letters split into 75
// and 5. After 74 letters =FF would end at 77, so the triplet moves to the next line whole. The
// single dot stays, because dots are doubled only in the data block. In "a\x01z" the z ends the
// escape; a hexadecimal digit there would be read as part of it.
INSTANTIATE_TEST_SUITE_P(Texts, QuotedPrintableTable,
    ::testing::Values(QuotedPrintableCase { "plain", "a b.c", "a b.c", "a b.c" },
        QuotedPrintableCase { "equals_sign", "a=b", "a=3Db", "a=b" },
        QuotedPrintableCase { "blank_at_line_end", "end \r\nnext\t", "end=20\r\nnext=09", "end \r\nnext\t" },
        QuotedPrintableCase { "high_bytes", "\xCF\xF0\xE8", "=CF=F0=E8", "\xCF\xF0\xE8" },
        QuotedPrintableCase { "control_byte", "a\x01z", "a=01z", "a\x01z" },
        QuotedPrintableCase { "only_a_dot", ".", ".", "." },
        QuotedPrintableCase { "lone_lf_and_cr_are_line_breaks", "x\ny\rz", "x\r\ny\r\nz", "x\r\ny\r\nz" },
        QuotedPrintableCase { "trailing_line_break", "x\r\n", "x\r\n", "x\r\n" },
        QuotedPrintableCase { "soft_break", QByteArray(80, 'a'), QByteArray(75, 'a') + "=\r\n" + QByteArray(5, 'a'),
            QByteArray(80, 'a') },
        QuotedPrintableCase { "soft_break_keeps_triplets_whole", QByteArray(74, 'a') + "\xFF",
            QByteArray(74, 'a') + "=\r\n=FF", QByteArray(74, 'a') + "\xFF" }),
    [](const auto &row) { return std::string(row.param.name); });

struct FoldCase
{
    const char *name;
    QByteArray line;
    QByteArray folded;
};

void PrintTo(const FoldCase &c, std::ostream *out)
{
    *out << c.name;
}

class HeaderFoldTable : public ::testing::TestWithParam<FoldCase>
{
};

TEST_P(HeaderFoldTable, Folds)
{
    EXPECT_EQ(MimeCoding::foldHeaderLine(GetParam().line), GetParam().folded);
}

const QByteArray seventy = "Subject: " + QByteArray(61, 's'); // 70 characters

// A fold turns one blank into CR LF and a tab, at the first blank with at least 70 characters
// before it on the line. With 9 + 59 = 68 before it the blank stays. Without a later blank the
// line stays long, and a blank at the very end is left alone, as a fold there would make a line
// with only a tab. Blanks inside quotes do not count, and an escaped quote does not close them, so
// the break waits for the closing quote.
INSTANTIATE_TEST_SUITE_P(Lines, HeaderFoldTable,
    ::testing::Values(FoldCase { "short", "Subject: a b c", "Subject: a b c" },
        FoldCase { "blank_after_seventy", seventy + " next words", seventy + "\r\n\tnext words" },
        FoldCase { "blank_before_seventy_stays", "Subject: " + QByteArray(59, 's') + " x" + QByteArray(20, 'y'),
            "Subject: " + QByteArray(59, 's') + " x" + QByteArray(20, 'y') },
        FoldCase { "no_blank_stays_long", seventy + QByteArray(30, 's'), seventy + QByteArray(30, 's') },
        FoldCase { "trailing_blank_stays", seventy + " ", seventy + " " },
        FoldCase {
            "twice", seventy + " " + QByteArray(70, 'b') + " c", seventy + "\r\n\t" + QByteArray(70, 'b') + "\r\n\tc" },
        FoldCase { "not_inside_quotes", "To: \"" + QByteArray(70, 'n') + " inside \\\" quotes\" <a@b>, \"\" <c@d>",
            "To: \"" + QByteArray(70, 'n') + " inside \\\" quotes\"\r\n\t<a@b>, \"\" <c@d>" }),
    [](const auto &row) { return std::string(row.param.name); });

TEST(MailMessage, LongHeadersAreFoldedOnTheWire)
{
    MailMessage message;
    for (const QString &address :
        { u"first.recipient@example.org"_s, u"second.recipient@example.org"_s, u"third.recipient@example.org"_s })
        message.addRecipient({}, address);
    message.setSubject(u"A rather long subject line that goes on and on well past the seventieth column"_s);
    const QByteArray wire = message.toWire(fixedStamp());
    EXPECT_TRUE(wire.contains("To: \"\" <first.recipient@example.org>, \"\" <second.recipient@example.org>,\r\n"
                              "\t\"\" <third.recipient@example.org>\r\n"))
        << wire.constData();
    // The blank after "the" has 69 characters before it and stays; the next one, after
    // "seventieth", has 80 and becomes the break.
    EXPECT_TRUE(wire.contains("Subject: A rather long subject line that goes on and on well past the seventieth\r\n"
                              "\tcolumn\r\n"))
        << wire.constData();
}

TEST(MailMessage, DotLinesOfTheTextAreDoubledOnlyInTheData)
{
    MailMessage message;
    message.addRecipient({}, u"a@example.org"_s);
    message.setText(u"first\r\n.\r\n..second\r\n.third"_s);
    const QByteArray wire = message.toWire(fixedStamp());
    EXPECT_TRUE(wire.contains("\r\n\r\nfirst\r\n.\r\n..second\r\n.third\r\n--=_Grumbex_Alternative--"));

    const QByteArray data = SmtpDialogue::dataBlock(wire);
    // A line with a single dot ends the data in SMTP, so a line that starts with a dot gets one
    // more, which the receiver takes off again.
    EXPECT_TRUE(data.contains("\r\n\r\nfirst\r\n..\r\n...second\r\n..third\r\n--=_Grumbex_Alternative--"));
    EXPECT_TRUE(data.endsWith("--=_Grumbex_Mixed--\r\n.\r\n"));
    // Three text lines begin with a dot and grow by one byte each. The end mark adds three more, a
    // dot and CR LF, as the letter already ends in a line break.
    EXPECT_EQ(data.size(), wire.size() + 3 + 3);
}

struct HostileCase
{
    const char *name;
    QString senderName;
    QString senderAddress;
    QString recipient;
    QString subject;
};

void PrintTo(const HostileCase &c, std::ostream *out)
{
    *out << c.name;
}

class HostileFieldsTable : public ::testing::TestWithParam<HostileCase>
{
};

// Whatever the user types, the header keeps its own lines, and envelope commands stay single lines.
TEST_P(HostileFieldsTable, NeverAddAHeaderLineOrCommand)
{
    const HostileCase &c = GetParam();
    MailMessage message;
    message.addRecipient({}, c.recipient);
    message.setSender(c.senderName, c.senderAddress);
    message.setSubject(c.subject);
    message.setText(u"text"_s);
    const QByteArray wire = message.toWire(fixedStamp());

    // The + 2 keeps the CR LF of the last field and leaves out the empty line after the header.
    const QByteArray header = wire.first(wire.indexOf("\r\n\r\n") + 2);
    static const QRegularExpression headerLine(
        uR"(^(From|To|Subject|Date|Message-ID|MIME-Version|Content-Type): |^\t)"_s);
    for (const QByteArray &line : header.split('\n')) {
        if (!line.isEmpty()) {
            EXPECT_TRUE(headerLine.match(QString::fromLatin1(line)).hasMatch()) << line.constData();
        }
    }
    // Every line break in the header is a CR LF of its own making.
    EXPECT_EQ(header.count('\r'), header.count("\r\n"));
    EXPECT_EQ(header.count('\n'), header.count("\r\n"));
    // Line breaks in the subject are coded, not dropped, so decoding gives back exactly what was
    // set.
    EXPECT_EQ(MimeDecoder::headerText(MimeDecoder::headerValue(wire, "Subject")), c.subject);
    // Takes what stands between the first two quotes, so the names in these rows must not hold a
    // quote.
    EXPECT_EQ(MimeDecoder::headerText(MimeDecoder::headerValue(wire, "From")).section(u'"', 1, 1), c.senderName);

    const QList<SmtpDialogue::Step> steps = SmtpDialogue::sendSteps(message, wire);
    for (const SmtpDialogue::Step &step : steps) {
        if (!step.isData) {
            EXPECT_EQ(step.command.indexOf('\n'), step.command.size() - 1) << step.command.constData();
        }
    }
}

// Between them the rows try CR LF, a lone CR and a lone LF. The empty line in the Cyrillic subject
// would end the header early if it went out uncoded.
INSTANTIATE_TEST_SUITE_P(Fields, HostileFieldsTable,
    ::testing::Values(
        HostileCase { "crlf_everywhere", u"Evil\r\nBcc: victim@example.org"_s, u"me@example.org\r\nRCPT TO:<x@y>"_s,
            u"a@example.org\r\nBcc: victim@example.org"_s, u"Hi\r\nBcc: victim@example.org"_s },
        HostileCase { "lone_lf_and_cr", u"Evil\nname"_s, u"me@example.org\r"_s, u"a@example.org\n"_s, u"Hi\rthere"_s },
        HostileCase { "cyrillic_with_crlf", u"Злой\r\nBcc: x"_s, u"\nme@example.org"_s, u"\r\na@example.org"_s,
            u"Тема\r\n\r\nтело"_s }),
    [](const auto &row) { return std::string(row.param.name); });

TEST(MailMessage, AddressesLoseTheirControlCharacters)
{
    MailMessage message;
    message.addRecipient({}, u"a@example.org\r\nRCPT TO:<x@y>"_s);
    message.addRecipient({}, u"b@example.org"_s);
    message.addRecipient({}, u"a@example.org\r\nRCPT TO:<x@y>"_s);
    message.setSender(u"me"_s, u"me@example.org\r\n"_s);
    EXPECT_EQ(message.envelopeSender(), QByteArray("me@example.org"));
    // Dropping the CR LF joins what stood on both sides of it into one address. The address given
    // twice is listed once, at its first place.
    EXPECT_EQ(message.envelopeRecipients(), (QList<QByteArray> { "a@example.orgRCPT TO:<x@y>", "b@example.org" }));
    // The comma after the second address shows that the To field, unlike the envelope, still lists
    // the repeated one.
    EXPECT_TRUE(
        message.toWire(fixedStamp()).contains("\r\nTo: \"\" <a@example.orgRCPT TO:<x@y>>, \"\" <b@example.org>,"));
}

TEST(MailMessage, AsciiDisplayNameKeepsQuotesEscaped)
{
    MailMessage message;
    message.setSender(u"Say \"hi\" \\ bye"_s, u"me@example.org"_s);
    // A plain ASCII name is not turned into an encoded word; quotes and backslashes in it get a
    // backslash before them.
    EXPECT_TRUE(message.toWire(fixedStamp()).startsWith("From: \"Say \\\"hi\\\" \\\\ bye\" <me@example.org>\r\n"));
}

struct AddressCase
{
    const char *name;
    QString senderAddress;
    QStringList recipients;
    QString problem; // empty when the letter can go
};

void PrintTo(const AddressCase &c, std::ostream *out)
{
    *out << c.name;
}

class AddressCheckTable : public ::testing::TestWithParam<AddressCase>
{
};

// An address that the code page cannot carry would arrive changed, at somebody else's mailbox.
TEST_P(AddressCheckTable, RefusesAddressesTheCodePageCannotCarry)
{
    const AddressCase &c = GetParam();
    MailMessage message;
    message.setSender(u"Неизвестный"_s, c.senderAddress);
    for (const QString &recipient : c.recipients)
        message.addRecipient({}, recipient);

    EXPECT_EQ(message.addressProblem().value_or(QString()), c.problem);
    try {
        message.checkAddresses();
        // Reached only when nothing was thrown, which is right only for rows without a problem.
        EXPECT_TRUE(c.problem.isEmpty());
    } catch (const GrumbexError &error) {
        EXPECT_EQ(error.text(), c.problem);
    }
}

// Only the characters are checked, not the form, so an empty sender and a bare @ pass. Cyrillic
// letters are in windows-1251 and pass too. The sender comes first: with both addresses bad, its ë
// is the one named. The emoji takes two QChar units but is reported as the one character U+1F600,
// and U+200B, which cannot be seen, is given by its code alone.
INSTANTIATE_TEST_SUITE_P(Addresses, AddressCheckTable,
    ::testing::Values(AddressCase { "ascii", u"me@example.org"_s, { u"drug@example.org"_s }, {} },
        AddressCase { "empty_sender_and_bare_at", {}, { u"@"_s }, {} },
        AddressCase { "cyrillic_fits_the_code_page", u"вася@почта.рф"_s, { u"петя@почта.рф"_s }, {} },
        AddressCase { "accented_recipient", {}, { u"andré@example.org"_s },
            u"Адрес получателя «andré@example.org» содержит знак «é» (U+00E9), которого нет в кодировке письма "
            u"(windows-1251). Письмо не отправлено: исправьте адрес."_s },
        AddressCase { "sender_before_recipients", u"zoë@example.org"_s, { u"łukasz@example.org"_s },
            u"Адрес отправителя «zoë@example.org» содержит знак «ë» (U+00EB), которого нет в кодировке письма "
            u"(windows-1251). Письмо не отправлено: исправьте адрес."_s },
        AddressCase { "emoji_in_the_second_recipient", u"me@example.org"_s,
            { u"drug@example.org"_s, u"a\U0001F600b@example.org"_s },
            u"Адрес получателя «a\U0001F600b@example.org» содержит знак «\U0001F600» (U+1F600), которого нет в "
            u"кодировке письма (windows-1251). Письмо не отправлено: исправьте адрес."_s },
        AddressCase { "invisible_character", {}, { u"drug\u200B@example.org"_s },
            u"Адрес получателя «drug\u200B@example.org» содержит знак U+200B, которого нет в кодировке письма "
            u"(windows-1251). Письмо не отправлено: исправьте адрес."_s }),
    [](const auto &row) { return std::string(row.param.name); });

// Names, subject and text with characters the code page lacks still go, with "?" in their place.
TEST(MailMessage, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    MailMessage message;
    message.addRecipient(u"Łukasz"_s, u"lukasz@example.org"_s);
    message.setSender(u"Renée \U0001F600"_s, u"me@example.org"_s);
    message.setSubject(u"Café 中文"_s);
    message.setText(u"naïve\r\nВася"_s);
    const QByteArray wire = message.toWire(fixedStamp());

    EXPECT_FALSE(wire.contains('\x1A'));
    // One question mark stands for one character, even for the emoji with its two QChar units.
    // What remains is plain ASCII, so no encoded words appear.
    EXPECT_TRUE(wire.startsWith("From: \"Ren?e ?\" <me@example.org>\r\nTo: \"?ukasz\" <lukasz@example.org>\r\n"
                                "Subject: Caf? ??\r\n"))
        << wire.constData();
    EXPECT_EQ(Cp1251::decode(MimeDecoder::textPart(wire)), u"na?ve\r\nВася"_s);
}

TEST(MailMessageStamp, IdIsDateTimeTwoRandomNumbersAndLocalAddress)
{
    // Both may be made within the same millisecond, so it is the random numbers that have to set
    // the ids apart.
    const MailMessage::Stamp first = MailMessage::Stamp::make(QHostAddress(u"192.0.2.7"_s));
    const MailMessage::Stamp second = MailMessage::Stamp::make(QHostAddress(u"192.0.2.7"_s));
    // The 17 digits are 4 for the year, 2 each for month, day, hour, minute and second, and 3 for
    // the milliseconds.
    static const QRegularExpression form(uR"(^(\d{17})\.\d+\.\d+@192\.0\.2\.7$)"_s);
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(first.messageId));
    ASSERT_TRUE(match.hasMatch()) << first.messageId.constData();
    EXPECT_EQ(match.captured(1), first.date.toString(u"yyyyMMddhhmmsszzz"_s));
    EXPECT_NE(first.messageId, second.messageId);

    // An IPv4 address mapped into IPv6 is written in its plain IPv4 form, and a true IPv6 address
    // goes in square brackets.
    EXPECT_TRUE(MailMessage::Stamp::make(QHostAddress(u"::ffff:10.1.2.3"_s)).messageId.endsWith("@10.1.2.3"));
    EXPECT_TRUE(MailMessage::Stamp::make(QHostAddress(u"2001:db8::1"_s)).messageId.endsWith("@[2001:db8::1]"));
    EXPECT_TRUE(QRegularExpression(uR"(@\d+\.\d+\.\d+\.\d+$)"_s)
                    .match(QString::fromLatin1(MailMessage::Stamp::make().messageId))
                    .hasMatch());
}

} // namespace
