/*
 * Checks, row by row, how a command line is answered. Each Case holds arguments and the expected
 * decision: open the window, or answer with an exit status, an output and an error. The decision
 * is asked before an application object exists, the answer after one was made. Rows that open the
 * window stop at the decision, so their remaining fields are not read.
 */
#include "app/CommandLine.h"
#include "QtPrinters.h"
#include "generated/Version.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Case
{
    const char *name;
    QStringList arguments; // after the program's name
    bool opensWindow;
    int exitStatus;
    QString output; // the whole output, or a part of it when it starts with "..."
    QString error; // the first line of the error
};

// GoogleTest finds this function through the namespace of Case, so it must stay beside the type; a
// failure then names the row.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

const QString version = u"Grumbex " GRUMBEX_VERSION "\n"_s;

class CommandLineAnswer : public testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        // Both setters are static and work before there is an application object, which the test
        // body creates later.
        QCoreApplication::setApplicationName(u"Grumbex"_s);
        QCoreApplication::setApplicationVersion(QStringLiteral(GRUMBEX_VERSION));
    }
};

TEST_P(CommandLineAnswer, AnswersOrOpensTheWindow)
{
    const Case &c = GetParam();
    const CommandLine commandLine(QStringList { u"/opt/grumbex/lib/grumbex/Grumbex"_s } + c.arguments);
    ASSERT_EQ(commandLine.opensWindow(), c.opensWindow);
    if (c.opensWindow)
        return;

    // Started by the launcher, which runs the program file by its path.
    int argc = 1;
    // QCoreApplication keeps references to argc and argv, so they must outlive it; declared
    // earlier, they are destroyed later. The array is writable because argv takes char *.
    char program[] = "/opt/grumbex/lib/grumbex/Grumbex";
    char *argv[] = { program, nullptr };
    const QCoreApplication application(argc, argv);
    const CommandLine::Answer answer = commandLine.answer();
    EXPECT_EQ(answer.exitStatus, c.exitStatus);
    const QString usage = u"Usage: grumbex [options]\n"_s;
    // The three dots mark a partial match: the output must begin with the usage line and contain
    // whatever follows the dots.
    if (c.output.startsWith(u"..."_s)) {
        EXPECT_TRUE(answer.output.startsWith(usage)) << answer.output.toStdString();
        EXPECT_TRUE(answer.output.contains(c.output.mid(3))) << answer.output.toStdString();
    } else {
        EXPECT_EQ(answer.output, c.output);
    }
    if (c.error.isEmpty()) {
        EXPECT_EQ(answer.error, QString());
    } else {
        // Section 0 is the text up to the first line break. For --bogus that is "Unknown option
        // 'bogus'.", and a blank line and the usage must follow it.
        EXPECT_EQ(answer.error.section(u'\n', 0, 0), c.error);
        EXPECT_TRUE(answer.error.contains(u"\n\n"_s + usage)) << answer.error.toStdString();
    }
    // Qt's own options work, but they are Qt's to describe.
    EXPECT_FALSE((answer.output + answer.error).contains(u"session"_s));
}

const QString helpLines = u"...\nOptions:\n"
                          u"  -h, --help     Displays this help and exits.\n"
                          u"  -v, --version  Displays the version and exits.\n"_s;

// The mixed rows fix the precedence: the version wins over help and an unknown option wins over
// help, though --help comes first in both.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineAnswer,
    testing::Values(Case { "nothing", {}, true, 0, {}, {} }, Case { "help", { u"--help"_s }, false, 0, helpLines, {} },
        Case { "help short", { u"-h"_s }, false, 0, helpLines, {} },
        Case { "version", { u"--version"_s }, false, 0, version, {} },
        Case { "version short", { u"-v"_s }, false, 0, version, {} },
        Case { "version before help", { u"--help"_s, u"--version"_s }, false, 0, version, {} },
        Case { "unknown long option", { u"--bogus"_s }, false, 1, {}, u"Unknown option 'bogus'."_s },
        Case { "unknown short option", { u"-x"_s }, false, 1, {}, u"Unknown option 'x'."_s },
        Case { "short options do not cluster", { u"-hv"_s }, false, 1, {}, u"Unknown option 'hv'."_s },
        Case { "error before help", { u"--help"_s, u"--bogus"_s }, false, 1, {}, u"Unknown option 'bogus'."_s },
        Case { "argument", { u"letter.txt"_s }, false, 1, {}, u"Unexpected argument 'letter.txt'."_s },
        Case { "Qt option without its value", { u"-platform"_s }, false, 1, {}, u"Missing value after '-platform'."_s },
        Case { "session restored", { u"-session"_s, u"10d2e7f4_1700000000"_s }, true, 0, {}, {} },
        Case { "Qt options", { u"-style=Fusion"_s, u"-platform"_s, u"offscreen"_s, u"-reverse"_s }, true, 0, {}, {} },
        Case { "Qt option with two dashes", { u"--platform"_s, u"offscreen"_s }, true, 0, {}, {} }));

} // namespace
