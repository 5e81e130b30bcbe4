#include "app/CommandLine.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace {

// Qt's options for every program, as qt6options(7) lists them: with a value, and without.
const QStringList qtOptionsWithValue = { u"style"_s, u"stylesheet"_s, u"qmljsdebugger"_s, u"platform"_s,
    u"platformpluginpath"_s, u"platformtheme"_s, u"plugin"_s, u"qwindowgeometry"_s, u"qwindowicon"_s, u"qwindowtitle"_s,
    u"session"_s, u"display"_s, u"geometry"_s, u"dialogs"_s, u"fontengine"_s };
const QStringList qtFlags = { u"reverse"_s, u"widgetcount"_s };

// The usage names the program by the command that starts it, "grumbex", rather than by the path
// of the program file that the launcher runs.
QString helpText(const QCommandLineParser &parser)
{
    QString text = parser.helpText();
    const QString started = u"Usage: "_s + QCoreApplication::arguments().value(0);
    if (text.startsWith(started + u' ') || text.startsWith(started + u'\n'))
        text.replace(0, started.size(), u"Usage: grumbex"_s);
    return text;
}

} // namespace

CommandLine::CommandLine(const QStringList &arguments)
    : m_help({ u"h"_s, u"help"_s }, u"Displays this help and exits."_s)
    , m_version({ u"v"_s, u"version"_s }, u"Displays the version and exits."_s)
{
    m_parser.setApplicationDescription(
        u"Grumbex composes comic insults addressed to one person; the window is in Russian."_s);
    // Qt's options are words after a single dash ("-platform"), not clusters of one-letter options.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addOption(m_help);
    m_parser.addOption(m_version);
    for (const QString &name : qtOptionsWithValue) {
        QCommandLineOption option(name, QString(), u"value"_s);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(option);
    }
    for (const QString &name : qtFlags) {
        QCommandLineOption option(name, QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(option);
    }

    if (!m_parser.parse(arguments))
        m_error = m_parser.errorText();
    else if (!m_parser.positionalArguments().isEmpty())
        m_error = u"Unexpected argument '%1'."_s.arg(m_parser.positionalArguments().constFirst());
    m_opensWindow = m_error.isEmpty() && !m_parser.isSet(m_help) && !m_parser.isSet(m_version);
}

CommandLine::Answer CommandLine::answer() const
{
    if (!m_error.isEmpty())
        return { {}, m_error + u"\n\n"_s + helpText(m_parser), 1 };
    if (m_parser.isSet(m_version))
        return { QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n', {}, 0 };
    return { helpText(m_parser), {}, 0 };
}
