/*
 * Checks the FTP protocol rules that need no connection: how reply codes are judged, which login
 * step follows a code, how command lines are built and how a size is read out of a reply's text.
 * Reply codes and announced sizes are tables of cases run through parameterised tests; the login
 * steps and command lines are checked directly. Nothing is shared between tests, so their order
 * does not matter.
 */
#include "sync/FtpDialogue.h"
#include "QtPrinters.h"
#include "platform/GrumbexError.h"
#include "sync/FtpReplyParser.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = FtpDialogue::Kind;
using Login = FtpDialogue::Login;

struct CodeCase
{
    Kind kind;
    int code;
    bool refused;
    // Compared only when refused is true; in the other rows its value has no effect.
    bool unsupported;
};

void PrintTo(const CodeCase &c, std::ostream *out)
{
    *out << static_cast<int>(c.kind) << '/' << c.code;
}

class ReplyCodeTable : public ::testing::TestWithParam<CodeCase>
{
};

TEST_P(ReplyCodeTable, JudgesTheFinalReply)
{
    const CodeCase &c = GetParam();
    EXPECT_EQ(FtpDialogue::isRefusal(c.kind, c.code), c.refused);
    if (c.refused) {
        EXPECT_EQ(FtpDialogue::isUnsupported(c.kind, c.code), c.unsupported);
    }
}

// The rows sit on the borders of each kind. Plain accepts 399 and refuses 400, while Transfer
// accepts 300 and already refuses 301. The same code can also differ in meaning: 500 and 502 count
// as unsupported for Plain, but for Retrieve they are ordinary refusals.
INSTANTIATE_TEST_SUITE_P(Codes, ReplyCodeTable,
    ::testing::Values(CodeCase { Kind::Plain, 200, false, false }, CodeCase { Kind::Plain, 331, false, false },
        CodeCase { Kind::Plain, 399, false, false }, CodeCase { Kind::Plain, 400, true, false },
        CodeCase { Kind::Plain, 421, true, false }, CodeCase { Kind::Plain, 499, true, false },
        CodeCase { Kind::Plain, 500, true, true }, CodeCase { Kind::Plain, 502, true, true },
        CodeCase { Kind::Plain, 503, true, false }, CodeCase { Kind::Plain, 599, true, false },
        CodeCase { Kind::Transfer, 226, false, false }, CodeCase { Kind::Transfer, 300, false, false },
        CodeCase { Kind::Transfer, 301, true, false }, CodeCase { Kind::Transfer, 350, true, false },
        CodeCase { Kind::Transfer, 426, true, false }, CodeCase { Kind::Transfer, 501, true, true },
        CodeCase { Kind::Transfer, 550, true, false }, CodeCase { Kind::Retrieve, 226, false, false },
        CodeCase { Kind::Retrieve, 301, true, false }, CodeCase { Kind::Retrieve, 500, true, false },
        CodeCase { Kind::Retrieve, 502, true, false }, CodeCase { Kind::Retrieve, 550, true, false }));

// The code is judged by the step it answers: 331 after the user name asks for the password, yet as
// a greeting it is a refusal. A greeting of 220 gives LoggedIn, the same value that 230 gives
// after the user name or the password.
TEST(FtpDialogue, LoginSendsThePasswordOnlyAfter331)
{
    EXPECT_EQ(FtpDialogue::afterGreeting(220), Login::LoggedIn);
    EXPECT_EQ(FtpDialogue::afterGreeting(421), Login::Refused);
    EXPECT_EQ(FtpDialogue::afterGreeting(331), Login::Refused);
    EXPECT_EQ(FtpDialogue::afterUser(331), Login::SendPassword);
    EXPECT_EQ(FtpDialogue::afterUser(230), Login::LoggedIn);
    EXPECT_EQ(FtpDialogue::afterUser(332), Login::Refused); // an account is asked for, and there is none
    EXPECT_EQ(FtpDialogue::afterUser(530), Login::Refused);
    EXPECT_EQ(FtpDialogue::afterPassword(230), Login::LoggedIn);
    EXPECT_EQ(FtpDialogue::afterPassword(202), Login::LoggedIn);
    EXPECT_EQ(FtpDialogue::afterPassword(332), Login::Refused);
    EXPECT_EQ(FtpDialogue::afterPassword(530), Login::Refused);
    EXPECT_EQ(FtpDialogue::loginName(u"grumbex"_s, u"ftp.example.org"_s, false), u"grumbex"_s);
    // With the flag set, the host is joined to the user name by an @; without it the host is
    // ignored.
    EXPECT_EQ(FtpDialogue::loginName(u"grumbex"_s, u"ftp.example.org"_s, true), u"grumbex@ftp.example.org"_s);
}

TEST(FtpDialogue, CommandLines)
{
    EXPECT_EQ(FtpDialogue::commandLine("LIST"), "LIST\r\n");
    EXPECT_EQ(FtpDialogue::commandLine("CWD", u".."_s), "CWD ..\r\n");
    // Arguments go out in a single-byte Cyrillic encoding, not UTF-8: the four letters become the
    // four bytes c1 e0 e7 e0, as in Windows-1251.
    EXPECT_EQ(FtpDialogue::commandLine("RETR", u"База 1.txt"_s), "RETR \xc1\xe0\xe7\xe0 1.txt\r\n");
    EXPECT_EQ(FtpDialogue::portCommand(0x7f000001, 50000), "PORT 127,0,0,1,195,80\r\n");
    EXPECT_EQ(FtpDialogue::portCommand(0xc0a80a05, 1025), "PORT 192,168,10,5,4,1\r\n");
}

// A name that ends the command line early would smuggle a second command to the server.
TEST(FtpDialogue, LineBreaksInArgumentsAreRefused)
{
    // CR and LF are refused each on its own as well as together, and so is a NUL character.
    for (const QString &argument : { u"a\r\nDELE Mask.txt"_s, u"a\nb"_s, u"a\rb"_s, u"a"_s + QChar(0) }) {
        try {
            FtpDialogue::commandLine("RETR", argument);
            ADD_FAILURE() << "accepted";
        } catch (const GrumbexError &error) {
            // The argument may be the password: it never appears in the message.
            EXPECT_FALSE(error.text().contains(u"a"_s + argument.back()));
        }
    }
}

struct AnnouncedCase
{
    QByteArray reply;
    qint64 bytes;
};

void PrintTo(const AnnouncedCase &c, std::ostream *out)
{
    *out << c.reply.constData();
}

class AnnouncedBytesTable : public ::testing::TestWithParam<AnnouncedCase>
{
};

TEST_P(AnnouncedBytesTable, LastNumberBeforeTheWordBytes)
{
    FtpReply reply;
    reply.code = 150;
    // Splitting at the line feed lets one row describe a reply of several lines; each line keeps
    // its leading code, as in "150 9 bytes".
    reply.lines = GetParam().reply.split('\n');
    EXPECT_EQ(FtpDialogue::announcedBytes(reply), GetParam().bytes);
}

// "10 of 20 bytes" gives 20, the number nearest the word. The word matches in either case and
// needs no space before it, and "bytes" inside a file name does not hide the real size after it.
// The reply code is not taken for a size: "150 bytes first, then 12" gives 0. So does a number too
// large for qint64, as in the last row.
INSTANTIATE_TEST_SUITE_P(Replies, AnnouncedBytesTable,
    ::testing::Values(AnnouncedCase { "150 Opening BINARY mode data connection for Mask.txt (1234 bytes).", 1234 },
        AnnouncedCase { "150 Opening data connection for file2.txt (77 Bytes)", 77 },
        AnnouncedCase { "150 Opening data connection for bytes.txt (5 BYTES)", 5 },
        AnnouncedCase { "150 1024bytes", 1024 }, AnnouncedCase { "150 Sending 10 of 20 bytes", 20 },
        AnnouncedCase { "150 File status okay. About to open data connection.", 0 },
        AnnouncedCase { "150 bytes first, then 12", 0 }, AnnouncedCase { "150-Sending\n150 9 bytes", 9 },
        AnnouncedCase { "150 Opening (99999999999999999999 bytes)", 0 }));

} // namespace
