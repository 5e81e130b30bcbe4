/*
 * Checks how raw server bytes are cut into one SMTP reply. The parser is handed everything
 * received from the start of a reply and keeps nothing between calls, so a caller repeats the call
 * with more bytes while the status is Incomplete. The table covers the three outcomes, and the
 * tests after it cover arrival in pieces and the two length limits that keep a wait from going on
 * forever.
 */
#include "mail/SmtpReplyParser.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Status = SmtpReplyParser::Status;

struct ReplyCase
{
    const char *name;
    QByteArray input;
    Status status;
    int code = 0;
    // Its size is also the expected Result::size, so bytes that follow the reply must not be
    // counted.
    QByteArray text; // the reply's text when complete
    // One entry per line, with the code and separator but without the line end.
    QList<QByteArray> lines;
};

ReplyCase complete(
    const char *name, const QByteArray &input, int code, const QByteArray &text, const QList<QByteArray> &lines)
{
    return { name, input, Status::Complete, code, text, lines };
}

// Code, text and lines are just fillers here, as the test stops before it compares them.
ReplyCase notComplete(const char *name, const QByteArray &input, Status status)
{
    return { name, input, status, 0, {}, {} };
}

void PrintTo(const ReplyCase &c, std::ostream *out)
{
    *out << c.name;
}

class SmtpReplyParserTable : public ::testing::TestWithParam<ReplyCase>
{
};

TEST_P(SmtpReplyParserTable, ReadsOneReply)
{
    const ReplyCase &c = GetParam();
    const SmtpReplyParser::Result result = SmtpReplyParser::parse(c.input);
    ASSERT_EQ(result.status, c.status);
    // An error has to come with a reason, but its wording is left open.
    if (c.status == Status::Error) {
        EXPECT_FALSE(result.error.isEmpty());
    }
    if (c.status != Status::Complete)
        return;
    EXPECT_EQ(result.reply.code, c.code);
    EXPECT_EQ(result.reply.raw, c.text);
    EXPECT_EQ(result.size, c.text.size());
    EXPECT_EQ(result.reply.lines, c.lines);
}

// Bytes that can still become a reply are Incomplete, and those that cannot are an Error at once.
// So "25" waits but "25\r\n" fails, "220\r" waits for its LF but "220\rx" fails, and "Hello" fails
// without a line end. In a multi-line reply each line repeats the code, and a space instead of the
// hyphen marks the last one. A 110 is complete here, because passing over preliminary replies is
// left to SmtpDialogue.
INSTANTIATE_TEST_SUITE_P(Replies, SmtpReplyParserTable,
    ::testing::Values(complete("single", "250 OK\r\n", 250, "250 OK\r\n", { "250 OK" }),
        complete("single_then_more", "250 OK\r\n221 Bye\r\n", 250, "250 OK\r\n", { "250 OK" }),
        complete("multi_line", "250-mail.example.org\r\n250-SIZE 1000\r\n250 HELP\r\n", 250,
            "250-mail.example.org\r\n250-SIZE 1000\r\n250 HELP\r\n",
            { "250-mail.example.org", "250-SIZE 1000", "250 HELP" }),
        notComplete("multi_line_unfinished", "250-first\r\n250 la", Status::Incomplete),
        notComplete("multi_line_without_last", "220-welcome\r\n220-more\r\n", Status::Incomplete),
        complete("bare_lf", "220 ready\n", 220, "220 ready\n", { "220 ready" }),
        complete("mixed_line_ends", "250-a\n250 b\r\n", 250, "250-a\n250 b\r\n", { "250-a", "250 b" }),
        complete("code_only", "354\r\n", 354, "354\r\n", { "354" }),
        complete("preliminary", "110 wait\r\n", 110, "110 wait\r\n", { "110 wait" }),
        notComplete("empty", "", Status::Incomplete), notComplete("part_of_code", "25", Status::Incomplete),
        notComplete("cr_awaiting_lf", "220\r", Status::Incomplete),
        notComplete("no_line_end", "220 ready", Status::Incomplete),
        notComplete("garbage_line", "Hello there\r\n", Status::Error),
        notComplete("garbage_before_line_end", "Hello", Status::Error),
        notComplete("letter_in_code", "2x0 ok\r\n", Status::Error),
        notComplete("bad_separator", "250_ok\r\n", Status::Error), notComplete("short_code", "25\r\n", Status::Error),
        notComplete("empty_line", "\r\n", Status::Error),
        notComplete("lone_cr_after_code", "220\rx\r\n", Status::Error),
        notComplete("code_changes", "250-a\r\n251 b\r\n", Status::Error),
        notComplete("garbage_after_first_line", "250-a\r\nxyz\r\n", Status::Error)),
    [](const auto &row) { return std::string(row.param.name); });

TEST(SmtpReplyParser, ReplySplitByteByByteIsIncompleteUntilItsLastLineEnds)
{
    const QByteArray reply = "250-first\r\n250-second\n250 last\r\n";
    // Runs up to one byte short of the end, so it also stops between the last CR and LF, and right
    // after the line that ends in a bare LF.
    for (qsizetype length = 0; length < reply.size(); ++length)
        EXPECT_EQ(SmtpReplyParser::parse(reply.first(length)).status, Status::Incomplete) << length;
    const SmtpReplyParser::Result result = SmtpReplyParser::parse(reply);
    ASSERT_EQ(result.status, Status::Complete);
    EXPECT_EQ(result.reply.raw, reply);
    EXPECT_EQ(result.reply.lines.size(), 3);
}

TEST(SmtpReplyParser, OverlongLineIsAnErrorRatherThanAWait)
{
    // The four characters of "250 " count towards the limit, so this line is exactly maxLineLength
    // long. The line end does not count, as the complete reply below shows.
    const QByteArray longest = "250 " + QByteArray(SmtpReplyParser::maxLineLength - 4, 'x');
    EXPECT_EQ(SmtpReplyParser::parse(longest).status, Status::Incomplete);
    EXPECT_EQ(SmtpReplyParser::parse(longest + "\r\n").status, Status::Complete);
    // One character too many fails before any line end arrives; otherwise a server that sends no
    // line end could make the buffer grow without bound.
    EXPECT_EQ(SmtpReplyParser::parse(longest + 'x').status, Status::Error);
    EXPECT_EQ(SmtpReplyParser::parse(longest + "x\r\n").status, Status::Error);
}

TEST(SmtpReplyParser, EndlessMultiLineReplyIsAnError)
{
    QByteArray reply;
    // Each line has 1004 characters before its line end, so the limit on the whole reply is what
    // gets tested only while maxLineLength is no smaller than that.
    const QByteArray line = "250-" + QByteArray(1000, 'y') + "\r\n";
    // Stops as soon as the reply is longer than the limit. All lines carry the hyphen, so without
    // a limit the parser would ask for more forever.
    while (reply.size() <= SmtpReplyParser::maxReplyLength)
        reply += line;
    EXPECT_EQ(SmtpReplyParser::parse(reply).status, Status::Error);
}

} // namespace
