/*
 * Checks how long header texts are cut into MIME encoded-words or folded as plain text so that
 * lines keep within their limits, and that a reader gets the text back whole. The tests work on
 * three levels: the encoder alone on windows-1251 bytes, the headers of a complete message in wire
 * form, and letters sent over SMTP to a local server process that stores what it receives. On each
 * level the result goes back through MimeDecoder and is compared with the text put in. The word
 * builders give texts of known length, so the expected number of encoded-words can be worked out
 * by hand.
 */
#include "MimeDecoder.h"
#include "PeerProcess.h"
#include "QtPrinters.h"
#include "mail/MailMessage.h"
#include "mail/MimeCoding.h"
#include "mail/SmtpClient.h"
#include "platform/Cp1251.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

// Cyrillic words of ten letters each, `letters` letters in all, separated by blanks.
QString cyrillicWords(int letters)
{
    // 33 small and 33 capital letters, so letter 66 is "а" again. They all exist in windows-1251,
    // which the round trip through Cp1251 depends on.
    const QString alphabet = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"_s;
    QString text;
    for (int i = 0; i < letters; ++i) {
        // The blank goes in front of letters 10, 20 and so on, so the text neither starts nor ends
        // with one: 300 letters get 29 blanks and make 329 characters.
        if (i > 0 && i % 10 == 0)
            text += u' ';
        text += alphabet[i % alphabet.size()];
    }
    return text;
}

// Finds encoded-words in Q encoding with whatever charset they name. A header that went out as
// plain text gives an empty list, which is how the tests below tell the two forms apart.
QList<QByteArray> encodedWordsIn(const QByteArray &header)
{
    static const QRegularExpression word(uR"(=\?[^?]+\?Q\?[^?]*\?=)"_s);
    QList<QByteArray> words;
    // The iterator keeps its own copy of the subject string, so the temporary QString may go away
    // before the loop runs.
    for (auto it = word.globalMatch(QString::fromLatin1(header)); it.hasNext();)
        words.append(it.next().captured().toLatin1());
    return words;
}

struct WordsCase
{
    const char *name;
    QString text;
    int words; // how many encoded-words it takes
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of WordsCase. Without it a failed row would be printed as the raw bytes of the struct.
void PrintTo(const WordsCase &c, std::ostream *out)
{
    *out << c.name;
}

class EncodedWordsTable : public ::testing::TestWithParam<WordsCase>
{
};

// The expected counts follow from 56 places per word. 18 letters and "ab" take 54 + 2 = 56 and
// just fit one word, while 19 letters and "a" take 58 and need two. 300 letters with 29 blanks
// take 929; 16 words hold at most 896, so it takes 17.
TEST_P(EncodedWordsTable, SplitOnlyWhatDoesNotFitOneWord)
{
    const WordsCase &c = GetParam();
    const QByteArray bytes = Cp1251::encode(c.text);
    const QByteArray encoded = MimeCoding::encodedWords(bytes);

    const QList<QByteArray> words = encodedWordsIn(encoded);
    ASSERT_EQ(words.size(), c.words) << encoded.constData();
    if (c.words == 1) {
        // A text that fits must come out exactly as the single-word encoder writes it, with no
        // fold added.
        EXPECT_EQ(encoded, MimeCoding::encodedWord(bytes));
    }
    // Nothing but folding white space stands between the words.
    EXPECT_EQ(encoded, words.join("\r\n\t"));
    // Together with the lower bound below this leaves 73 to 75 characters for a word that has
    // another after it: a letter takes three places and is not split, so at most two can stay
    // empty.
    for (const QByteArray &word : words)
        EXPECT_LE(word.size(), MimeCoding::maxEncodedWord) << word.constData();
    // Every word but the last is filled as far as a whole character goes.
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
        EXPECT_GE(words[i].size(), MimeCoding::maxEncodedWord - 2) << words[i].constData();

    QByteArray unfolded = encoded;
    // Undoes the folding the way a reader does before decoding. The blank left between two
    // encoded-words is not part of the text; real blanks are encoded inside the words.
    unfolded.replace("\r\n\t", " ");
    EXPECT_EQ(MimeDecoder::headerText(unfolded), c.text);
}

// The frame "=?windows-1251?Q?" ... "?=" takes 19 characters, leaving 56 for the text; a Cyrillic
// letter takes 3, a blank 1.
INSTANTIATE_TEST_SUITE_P(Texts, EncodedWordsTable,
    ::testing::Values(WordsCase { "short", u"Вот так я тебя люблю"_s, 1 },
        WordsCase { "exactly_seventy_five", u"абвгдеёжзийклмнопрab"_s, 1 },
        WordsCase { "one_character_more", u"абвгдеёжзийклмнопрсa"_s, 2 },
        WordsCase { "three_hundred_letters", cyrillicWords(300), 17 },
        WordsCase { "a_thousand_letters", cyrillicWords(1000), 56 }),
    [](const auto &row) { return std::string(row.param.name); });

TEST(EncodedWords, LongHeadersStayWithinTheLineLimit)
{
    MailMessage message;
    message.addRecipient({}, u"drug@example.org"_s);
    message.setSender(cyrillicWords(200), {});
    message.setSubject(cyrillicWords(1000));
    message.setText(u"Текст"_s);
    const QByteArray wire = message.toWire();
    const QByteArray header = wire.first(wire.indexOf("\r\n\r\n"));
    // Splitting at LF leaves the CR on the lines that had one, so it counts towards the 998 here.
    for (const QByteArray &line : header.split('\n'))
        EXPECT_LE(line.size(), 998) << line.constData();
    EXPECT_EQ(MimeDecoder::headerText(MimeDecoder::headerValue(wire, "Subject")), cyrillicWords(1000));
    EXPECT_EQ(
        MimeDecoder::headerText(MimeDecoder::headerValue(wire, "From")), u"\""_s + cyrillicWords(200) + u"\" <>"_s);
}

// Latin words of ten letters each, `letters` letters in all, separated by blanks.
QString latinWords(int letters)
{
    QString text;
    for (int i = 0; i < letters; ++i) {
        if (i > 0 && i % 10 == 0)
            text += u' ';
        text += QChar(u'a' + i % 26);
    }
    return text;
}

// The two flags are checked in both directions: a text that needs encoding must be encoded, and
// one that can be folded must stay readable plain text.
struct AsciiHeaderCase
{
    const char *name;
    QString senderName;
    QString subject;
    bool subjectEncoded; // whether the subject has to go as encoded-words
    bool nameEncoded; // whether the sender name has to
};

void PrintTo(const AsciiHeaderCase &c, std::ostream *out)
{
    *out << c.name;
}

class LongAsciiHeaders : public ::testing::TestWithParam<AsciiHeaderCase>
{
};

// Plain text is folded only at blanks outside quotes; what folding cannot break goes as encoded-words,
// so that no header line grows past 998 bytes and the reader gets every text back.
TEST_P(LongAsciiHeaders, StayWithinTheLineLimit)
{
    const AsciiHeaderCase &c = GetParam();
    MailMessage message;
    message.addRecipient({}, u"drug@example.org"_s);
    message.setSender(c.senderName, u"me@example.org"_s);
    message.setSubject(c.subject);
    message.setText(u"Text"_s);
    const QByteArray wire = message.toWire();
    // The first empty line ends the header. The body is cut off, so its lines do not take part in
    // the length check.
    const QByteArray header = wire.first(wire.indexOf("\r\n\r\n"));
    for (const QByteArray &line : header.split('\n'))
        EXPECT_LE(line.size(), MimeCoding::maxLineLength + 1) << line.left(60).constData(); // CR included

    const QByteArray subject = MimeDecoder::headerValue(wire, "Subject");
    EXPECT_EQ(!encodedWordsIn(subject).isEmpty(), c.subjectEncoded);
    EXPECT_EQ(MimeDecoder::headerText(subject), c.subject);
    const QByteArray from = MimeDecoder::headerValue(wire, "From");
    EXPECT_EQ(!encodedWordsIn(from).isEmpty(), c.nameEncoded);
    EXPECT_EQ(MimeDecoder::headerText(from), u"\""_s + c.senderName + u"\" <me@example.org>"_s);
}

// The rows stand on both sides of the limit. A name may be two characters shorter than
// maxPlainStretch because its two quotation marks belong to the same unbroken stretch. 600
// quotation marks grow to 1200 characters once escaped, so the length after escaping decides. An
// open quote makes the 1649 characters of latinWords(1500) one stretch, blanks included.
INSTANTIATE_TEST_SUITE_P(Texts, LongAsciiHeaders,
    ::testing::Values(AsciiHeaderCase { "words_fold_at_blanks", u"Vasya"_s, latinWords(3000), false, false },
        AsciiHeaderCase { "one_long_word", u"Vasya"_s, QString(1500, u'x'), true, false },
        AsciiHeaderCase { "word_just_short_enough", u"Vasya"_s, u"Re: "_s + QString(MimeCoding::maxPlainStretch, u'x'),
            false, false },
        AsciiHeaderCase { "open_quote_stops_folding", u"Vasya"_s, u"He said \""_s + latinWords(1500), true, false },
        AsciiHeaderCase { "blanks_at_the_end", u"Vasya"_s, u"Hi"_s + QString(1200, u' '), true, false },
        AsciiHeaderCase { "long_name", latinWords(1500), u"Hi"_s, false, true },
        AsciiHeaderCase {
            "name_just_short_enough", QString(MimeCoding::maxPlainStretch - 2, u'n'), u"Hi"_s, false, false },
        AsciiHeaderCase { "quotes_double_when_escaped", QString(600, u'"'), u"Hi"_s, false, true }),
    [](const auto &row) { return std::string(row.param.name); });

// A server that holds lines to the limit (aiosmtpd answers "500 Line too long" past it) takes long
// plain subjects and names.
TEST(EncodedWords, LongAsciiSubjectAndNameReachTheServerWhole)
{
    // Declared before the server, so it is destroyed after it: the process writes its letters into
    // this folder.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PeerProcess server(peerScript(u"smtp_server.py"_s), { folder.path() });
    SmtpClient client;
    MailServerSettings settings;
    settings.host = u"127.0.0.1"_s;
    settings.port = server.port();
    client.setServerSettings(settings);

    const QString subject = QString(1500, u'x');
    const QString name = latinWords(1500);
    MailMessage message;
    message.addRecipient({}, u"drug@example.org"_s);
    message.setSender(name, {});
    message.setSubject(subject);
    message.setText(u"Hello"_s);
    ASSERT_TRUE(client.connectToServer());
    ASSERT_TRUE(client.sendMessage(message)) << client.lastReply().toStdString();
    // The number in the reply is also the name of the stored file, 1.eml, which is read below.
    EXPECT_EQ(client.lastReply(), u"250 2.0.0 Message 1 accepted\r\n"_s);
    EXPECT_TRUE(client.quit());

    QFile received(folder.filePath(u"1.eml"_s));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    const QByteArray eml = received.readAll();
    // 1500 letters without a blank offer no place to fold, so this subject depends on
    // encoded-words to get past the server's line limit.
    EXPECT_EQ(MimeDecoder::headerText(MimeDecoder::headerValue(eml, "Subject")), subject);
    EXPECT_EQ(MimeDecoder::headerText(MimeDecoder::headerValue(eml, "From")), u"\""_s + name + u"\" <>"_s);
}

// A real server takes the letter with its 300-letter subject, and a reader gets the subject back.
TEST(EncodedWords, LongSubjectReachesTheServerWhole)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PeerProcess server(peerScript(u"smtp_server.py"_s), { folder.path() });
    SmtpClient client;
    MailServerSettings settings;
    settings.host = u"127.0.0.1"_s;
    settings.port = server.port();
    client.setServerSettings(settings);

    const QString subject = cyrillicWords(300);
    const QString name = cyrillicWords(40);
    MailMessage message;
    message.addRecipient({}, u"drug@example.org"_s);
    message.setSender(name, {});
    message.setSubject(subject);
    message.setText(u"Привет"_s);
    ASSERT_TRUE(client.connectToServer());
    ASSERT_TRUE(client.sendMessage(message));
    EXPECT_EQ(client.lastReply(), u"250 2.0.0 Message 1 accepted\r\n"_s);
    EXPECT_TRUE(client.quit());

    QFile received(folder.filePath(u"1.eml"_s));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    const QByteArray eml = received.readAll();
    const QByteArray subjectField = MimeDecoder::headerValue(eml, "Subject");
    // The same 17 words as in the table for this text: the field name in front of the first word
    // does not change the split.
    EXPECT_EQ(encodedWordsIn(subjectField).size(), 17);
    EXPECT_EQ(MimeDecoder::headerText(subjectField), subject);
    EXPECT_EQ(MimeDecoder::headerText(MimeDecoder::headerValue(eml, "From")), u"\""_s + name + u"\" <>"_s);
    EXPECT_EQ(Cp1251::decode(MimeDecoder::textPart(eml)), u"Привет"_s);
}

} // namespace
