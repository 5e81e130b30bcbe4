/*
 * Checks how FtpReplyParser takes one FTP reply from the front of a byte buffer. A table pairs
 * input with the expected status and, for a complete reply, its code, its lines and the bytes it
 * takes up. The other tests cover a reply that arrives byte by byte, the decoding of its text and
 * the length limits. Incomplete means that more bytes may still finish the reply, Error that
 * waiting for them is of no use.
 */
#include "sync/FtpReplyParser.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

using Status = FtpReplyParser::Status;

struct ReplyCase
{
    const char *name;
    QByteArray input;
    Status status;
    int code = 0;
    qsizetype size = 0; // bytes taken, when complete
    QList<QByteArray> lines;
};

// The size counts the line ends, while the lines are given without them.
ReplyCase complete(const char *name, const QByteArray &input, int code, qsizetype size, const QList<QByteArray> &lines)
{
    return { name, input, Status::Complete, code, size, lines };
}

// The zeros and the empty list only fill the struct: the test returns before it would compare
// them.
ReplyCase notComplete(const char *name, const QByteArray &input, Status status)
{
    return { name, input, status, 0, 0, {} };
}

void PrintTo(const ReplyCase &c, std::ostream *out)
{
    *out << c.name;
}

class FtpReplyParserTable : public ::testing::TestWithParam<ReplyCase>
{
};

TEST_P(FtpReplyParserTable, ReadsOneReply)
{
    const ReplyCase &c = GetParam();
    const FtpReplyParser::Result result = FtpReplyParser::parse(c.input);
    ASSERT_EQ(result.status, c.status);
    if (c.status == Status::Error) {
        EXPECT_FALSE(result.error.isEmpty());
    }
    if (c.status != Status::Complete)
        return;
    EXPECT_EQ(result.reply.code, c.code);
    EXPECT_EQ(result.size, c.size);
    EXPECT_EQ(result.reply.lines, c.lines);
}

// A reply opened by "220-" ends at a line with the same code and a blank, or with the code alone,
// so "221 not the end" is text inside it; its size is 12 + 13 + 17 + 12 = 54. "single_then_more"
// takes 14 bytes and leaves the second reply. Wrong bytes are an Error as soon as they show: "Wel"
// fails without a line end, while "22" waits; "220\r" waits for its LF, and "220\rx" fails.
INSTANTIATE_TEST_SUITE_P(Replies, FtpReplyParserTable,
    ::testing::Values(complete("single", "200 Type set.\r\n", 200, 15, { "200 Type set." }),
        complete("single_then_more", "150 Opening.\r\n226 Done.\r\n", 150, 14, { "150 Opening." }),
        complete("multi_line", "230-Welcome!\r\n230-Second line\r\n230 Logged in.\r\n", 230, 47,
            { "230-Welcome!", "230-Second line", "230 Logged in." }),
        complete("multi_line_with_free_text", "220-Server\r\n  for tests\r\n221 not the end\r\n220 Ready.\r\n", 220, 54,
            { "220-Server", "  for tests", "221 not the end", "220 Ready." }),
        complete("multi_line_ending_in_code_only", "211-Features\r\n MDTM\r\n211\r\n", 211, 26,
            { "211-Features", " MDTM", "211" }),
        complete("same_code_with_dash_inside", "250-a\r\n250-b\r\n250 c\r\n", 250, 21, { "250-a", "250-b", "250 c" }),
        complete("preliminary", "125 Data connection open.\r\n", 125, 27, { "125 Data connection open." }),
        complete("bare_lf", "226 Done\n", 226, 9, { "226 Done" }),
        complete("mixed_line_ends", "230-a\n230 b\r\n", 230, 13, { "230-a", "230 b" }),
        complete("code_only", "200\r\n", 200, 5, { "200" }),
        complete("cp1251_text", "550 \xd4\xe0\xe9\xeb \xed\xe5 \xed\xe0\xe9\xe4\xe5\xed\r\n", 550, 20,
            { "550 \xd4\xe0\xe9\xeb \xed\xe5 \xed\xe0\xe9\xe4\xe5\xed" }),
        notComplete("empty", "", Status::Incomplete), notComplete("part_of_code", "22", Status::Incomplete),
        notComplete("cr_awaiting_lf", "220\r", Status::Incomplete),
        notComplete("no_line_end", "220 Ready.", Status::Incomplete),
        notComplete("multi_line_unfinished", "230-first\r\n230 la", Status::Incomplete),
        notComplete("multi_line_without_last", "220-welcome\r\n220-more\r\nfree text\r\n", Status::Incomplete),
        notComplete("multi_line_other_code_last", "220-welcome\r\n230 other\r\n", Status::Incomplete),
        notComplete("garbage_line", "Welcome to nowhere\r\n", Status::Error),
        notComplete("garbage_before_line_end", "Wel", Status::Error),
        notComplete("letter_in_code", "2x0 ok\r\n", Status::Error),
        notComplete("code_out_of_range", "650 what\r\n", Status::Error),
        notComplete("code_starting_with_zero", "050 what\r\n", Status::Error),
        notComplete("bad_separator", "250_ok\r\n", Status::Error), notComplete("short_code", "25\r\n", Status::Error),
        notComplete("empty_line", "\r\n", Status::Error),
        notComplete("lone_cr_after_code", "220\rx\r\n", Status::Error)),
    [](const auto &row) { return std::string(row.param.name); });

TEST(FtpReplyParser, ReplySplitByteByByteIsIncompleteUntilItsLastLineEnds)
{
    const QByteArray reply = "220-first\r\n  second\n220 last\r\n";
    // Cuts after 0 to 29 of the 30 bytes. The longest part ends in the last CR, which still awaits
    // its LF.
    for (qsizetype length = 0; length < reply.size(); ++length)
        EXPECT_EQ(FtpReplyParser::parse(reply.first(length)).status, Status::Incomplete) << length;
    const FtpReplyParser::Result result = FtpReplyParser::parse(reply);
    ASSERT_EQ(result.status, Status::Complete);
    EXPECT_EQ(result.size, reply.size());
    // text() joins the lines with a single LF, whatever ended them, and puts none after the last.
    EXPECT_EQ(result.reply.text(), u"220-first\n  second\n220 last"_s);
}

TEST(FtpReplyParser, TextIsDecodedFromTheProgramsCodePage)
{
    const FtpReplyParser::Result result = FtpReplyParser::parse("550 \xd4\xe0\xe9\xeb \xed\xe5\xf2\r\n");
    ASSERT_EQ(result.status, Status::Complete);
    EXPECT_EQ(result.reply.text(), u"550 Файл нет"_s);
}

TEST(FtpReplyParser, OverlongLineIsAnErrorRatherThanAWait)
{
    // The four bytes of "250 " and the filler make exactly maxLineLength. The line end is not
    // counted, so adding CR LF completes the reply; one more byte of text is an Error even before
    // any line end.
    const QByteArray longest = "250 " + QByteArray(FtpReplyParser::maxLineLength - 4, 'x');
    EXPECT_EQ(FtpReplyParser::parse(longest).status, Status::Incomplete);
    EXPECT_EQ(FtpReplyParser::parse(longest + "\r\n").status, Status::Complete);
    EXPECT_EQ(FtpReplyParser::parse(longest + 'x').status, Status::Error);
    EXPECT_EQ(FtpReplyParser::parse(longest + "x\r\n").status, Status::Error);
    // Lines inside a multi-line reply are bounded as well.
    EXPECT_EQ(
        FtpReplyParser::parse("250-a\r\n" + QByteArray(FtpReplyParser::maxLineLength + 1, 'y')).status, Status::Error);
}

TEST(FtpReplyParser, EndlessMultiLineReplyIsAnError)
{
    QByteArray reply = "250-start\r\n";
    const QByteArray line = QByteArray(1000, 'y') + "\r\n";
    // No filler line starts with "250 ", so the reply stays open while it grows by 1002 bytes a
    // turn, until it passes the limit.
    while (reply.size() <= FtpReplyParser::maxReplyLength)
        reply += line;
    EXPECT_EQ(FtpReplyParser::parse(reply).status, Status::Error);
    // Without its CR LF the last line is unfinished, yet the outcome is still Error and not
    // Incomplete.
    EXPECT_EQ(FtpReplyParser::parse(reply.chopped(2)).status, Status::Error);
}

} // namespace
