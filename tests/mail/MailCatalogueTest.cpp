/*
 * Checks how mail services are read from and written to SMTP.ini, and how six mail values in the
 * settings store are laid over a service's settings. The catalogue tests put known bytes into a
 * test folder, go through a newly built MailServices for each call, and compare the settings, the
 * file's bytes or the error text. The stored-settings tests write values into the program key,
 * apply them to given settings and compare again. Settings are compared as one line of text in
 * both halves.
 */
#include "QtPrinters.h"
#include "TestFolder.h"
#include "mail/MailServices.h"
#include "mail/StoredMailSettings.h"
#include "platform/Cp1251.h"
#include "platform/GrumbexError.h"
#include "platform/InstallSettings.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString catalogue = u"SMTP.ini"_s;

// Two services as the program ships them, and a third one with every entry.
const QByteArray threeServices = Cp1251::encode(u"[mxs.mail.ru]\r\nserver=mxs.mail.ru\r\nport=25\r\n"
                                                u"\r\n"
                                                u"[mx.yandex.ru]\r\nserver=mx.yandex.ru\r\nport=25\r\n"
                                                u"\r\n"
                                                u"[Мой & твой]\r\nserver=smtp.example.org\r\nport=0x1A\r\nproxy=1\r\n"
                                                u"proxy_host=proxy.example.org\r\nproxy_port=8080\r\n"
                                                u"proxy_string=CONNECT %h%:%p%\r\n"_s);

// The settings in one line, so that a difference shows field by field.
std::string described(const MailServerSettings &s)
{
    // This arg call fills its places in one pass, so a proxy string with %h% or even %1 in it
    // comes out unchanged. For host a, port 25 and the defaults the line reads: a 25 proxy=0  23
    // "%h% %p%", with two blanks where the proxy host is empty.
    return u"%1 %2 proxy=%3 %4 %5 \"%6\""_s
        .arg(s.host, QString::number(s.port), QString::number(s.proxyUsage), s.proxyHost, QString::number(s.proxyPort),
            s.proxyString)
        .toStdString();
}

MailServerSettings settings(const QString &host, int port, bool proxy = false, const QString &proxyHost = {},
    int proxyPort = 23, const QString &proxyString = u"%h% %p%"_s)
{
    // The values go in by position. Host and proxy host are both strings, so swapping those two
    // would still compile and show only in the comparisons.
    return { host, port, proxy, proxyHost, proxyPort, proxyString };
}

class MailCatalogueTest : public ::testing::Test
{
protected:
    // Builds a new object on each call, so a check after add() reads what reached the file and not
    // what an earlier object may remember.
    MailServices services() const
    {
        return MailServices::inProgramFolder(InstallSettings(SettingsStore()).defaultSmtpHost());
    }

    // googletest makes a new fixture for each test, so a test finds no catalogue until it writes
    // one.
    TestFolder m_folder;
};

TEST_F(MailCatalogueTest, ServicesAreTheSectionsInFileOrder)
{
    EXPECT_TRUE(services().names().isEmpty()); // no file
    m_folder.writeBytes(catalogue, threeServices);
    EXPECT_EQ(services().names(), (QStringList { u"mxs.mail.ru"_s, u"mx.yandex.ru"_s, u"Мой & твой"_s }));
    EXPECT_EQ(services().path(), m_folder.path(catalogue));
}

struct FirstServiceCase
{
    const char *name;
    QByteArray ini; // empty: no file at all
    QString host; // empty: the built-in default host
    int port;
};

// googletest finds this function through the namespace of its parameter, so it has to stay beside
// the type. Without it a failing row would be printed as raw bytes.
void PrintTo(const FirstServiceCase &c, std::ostream *out)
{
    *out << c.name;
}

// TestWithParam would bring in a second ::testing::Test beside the fixture's own, so only the
// parameter interface is added.
class FirstServiceTable : public MailCatalogueTest, public ::testing::WithParamInterface<FirstServiceCase>
{
};

// Start-up takes only the first service's server and port; the proxy settings stay as they were.
TEST_P(FirstServiceTable, GivesHostAndPortOnly)
{
    const FirstServiceCase &c = GetParam();
    if (!c.ini.isEmpty())
        m_folder.writeBytes(catalogue, c.ini);
    // The ports 2525 and 1080 occur in no row, so an old port left in place or a proxy port taken
    // from the file shows.
    const MailServerSettings before = settings(u"old.example.org"_s, 2525, true, u"proxy"_s, 1080, u"%h%"_s);
    const QString host = c.host.isEmpty() ? InstallSettings(SettingsStore()).defaultSmtpHost() : c.host;
    EXPECT_EQ(described(services().withFirstService(before)),
        described(settings(host, c.port, true, u"proxy"_s, 1080, u"%h%"_s)));
}

// 0x1A is 16 + 10 = 26. A section without server and port yields the default host and 25, and so
// does a file without sections, whose server line belongs to none. The row names become test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogues, FirstServiceTable,
    ::testing::Values(FirstServiceCase { "shipped", threeServices, u"mxs.mail.ru"_s, 25 },
        FirstServiceCase { "proxy_entries_not_read",
            "[p]\r\nserver=p.example.org\r\nport=587\r\nproxy=1\r\nproxy_port=9", u"p.example.org"_s, 587 },
        FirstServiceCase { "hexadecimal_port", "[h]\r\nserver=h.example.org\r\nport=0x1A\r\n", u"h.example.org"_s, 26 },
        FirstServiceCase { "port_not_a_number", "[n]\r\nserver=n.example.org\r\nport=25a\r\n", u"n.example.org"_s, 25 },
        FirstServiceCase { "entries_missing", "[bare]\r\nother=1\r\n", {}, 25 },
        FirstServiceCase { "no_section_at_all", "; nothing here\r\nserver=x\r\n", {}, 25 },
        FirstServiceCase { "no_file", {}, {}, 25 }),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(MailCatalogueTest, ChoosingReadsAllSixSettingsWithTheirDefaults)
{
    m_folder.writeBytes(catalogue, threeServices);
    const QString defaultHost = InstallSettings(SettingsStore()).defaultSmtpHost();
    EXPECT_EQ(described(services().service(u"Мой & твой"_s)),
        described(settings(u"smtp.example.org"_s, 26, true, u"proxy.example.org"_s, 8080, u"CONNECT %h%:%p%"_s)));
    // Section names match without regard to case. With no proxy entries the proxy fields take
    // their defaults.
    EXPECT_EQ(described(services().service(u"MX.YANDEX.RU"_s)), described(settings(u"mx.yandex.ru"_s, 25)));
    // A service that has gone since the menu was built.
    EXPECT_EQ(described(services().service(u"gone"_s)), described(settings(defaultHost, 25)));

    // An empty entry is not the same as a missing one: server= gives an empty host, not the
    // default host. The unreadable ports fall back to 25 and 23, and proxy=0x0 leaves the proxy
    // off.
    m_folder.writeBytes(catalogue, "[odd]\r\nserver=\r\nport=x\r\nproxy=0x0\r\nproxy_port=-\r\n");
    EXPECT_EQ(described(services().service(u"odd"_s)), described(settings({}, 25, false, {}, 23)));
}

struct AddCase
{
    const char *name;
    QByteArray before; // empty: no file
    // Name, server, port, proxy use, proxy host, proxy port, proxy string. Both ports are texts,
    // so a row can pass one that is no number.
    NewMailService service;
    // Empty means that no file may appear, so a row cannot expect a file of zero length.
    QByteArray after;
};

void PrintTo(const AddCase &c, std::ostream *out)
{
    *out << c.name;
}

class AddServiceTable : public MailCatalogueTest, public ::testing::WithParamInterface<AddCase>
{
};

TEST_P(AddServiceTable, WritesTheCatalogueByItsRules)
{
    const AddCase &c = GetParam();
    if (!c.before.isEmpty())
        m_folder.writeBytes(catalogue, c.before);
    services().add(c.service);
    if (c.after.isEmpty()) {
        EXPECT_FALSE(m_folder.exists(catalogue));
    } else {
        EXPECT_EQ(m_folder.readBytes(catalogue), c.after);
    }
}

// The last line has no line break, so add() has to put one in before a new section can start on
// its own line.
const QByteArray shipped
    = "[mxs.mail.ru]\r\nserver=mxs.mail.ru\r\nport=25\r\n\r\n[mx.yandex.ru]\r\nserver=mx.yandex.ru\r\nport=25";

// Adding name N with server S drops a section named S, together with the blank line after it. N is
// rewritten in place if it exists, else it goes to the end; when N equals S, the new section also
// lands last. With the proxy flag off no proxy entries are written, so old ones stay. Port 25x is
// written as 25 and proxy port 8o as 23, while -7 is a number and is kept. An empty or blank name
// stops the whole call, so even the section named like its server survives.
INSTANTIATE_TEST_SUITE_P(Services, AddServiceTable,
    ::testing::Values(
        // Named N with server S: the section S goes, N comes at the end.
        AddCase { "server_names_the_replaced_section", shipped,
            { u"Почта"_s, u"mxs.mail.ru"_s, u"587"_s, false, {}, u"23"_s, {} },
            Cp1251::encode(
                u"[mx.yandex.ru]\r\nserver=mx.yandex.ru\r\nport=25\r\n[Почта]\r\nserver=mxs.mail.ru\r\nport=587\r\n"_s) },
        // An existing name with another server: rewritten where it stands, its proxy entries kept.
        AddCase { "existing_name_keeps_its_proxy_entries",
            "[a]\r\nserver=a\r\nport=25\r\n\r\n[mine]\r\nserver=old\r\nport=1\r\nproxy=1\r\nproxy_port=8080\r\n\r\n[z]"
            "\r\nserver=z\r\n",
            { u"mine"_s, u"new.example.org"_s, u"2525"_s, false, u"ignored"_s, u"1"_s, u"ignored"_s },
            "[a]\r\nserver=a\r\nport=25\r\n\r\n[mine]\r\nserver=new.example.org\r\nport=2525\r\nproxy=1\r\nproxy_port="
            "8080\r\n"
            "\r\n[z]\r\nserver=z\r\n" },
        AddCase { "proxy_entries_in_order", {},
            { u"p"_s, u"smtp.example.org"_s, u"25x"_s, true, u"proxy.example.org"_s, u"8o"_s, u"%h% %p%"_s },
            "[p]\r\nserver=smtp.example.org\r\nport=25\r\nproxy=1\r\nproxy_host=proxy.example.org\r\nproxy_port=23\r\n"
            "proxy_string=%h% %p%\r\n" },
        AddCase { "empty_server_is_written", {}, { u"n"_s, {}, u"-7"_s, false, {}, {}, {} },
            "[n]\r\nserver=\r\nport=-7\r\n" },
        AddCase { "same_name_as_server_moves_to_the_end", shipped,
            { u"mxs.mail.ru"_s, u"mxs.mail.ru"_s, u"26"_s, false, {}, {}, {} },
            "[mx.yandex.ru]\r\nserver=mx.yandex.ru\r\nport=25\r\n[mxs.mail.ru]\r\nserver=mxs.mail.ru\r\nport=26\r\n" },
        AddCase { "empty_name_changes_nothing", shipped, { {}, u"mxs.mail.ru"_s, u"25"_s, true, {}, {}, {} }, shipped },
        AddCase { "empty_name_creates_no_file", {}, { {}, u"x"_s, u"25"_s, false, {}, {}, {} }, {} },
        AddCase { "blanks_around_the_name_are_dropped", shipped,
            { u" \tМоя почта  "_s, u"smtp.example.org"_s, u"2525"_s, true, u"proxy.example.org"_s, u"8080"_s,
                u"%h% %p%"_s },
            shipped
                + Cp1251::encode(u"\r\n[Моя почта]\r\nserver=smtp.example.org\r\nport=2525\r\nproxy=1\r\n"
                                 u"proxy_host=proxy.example.org\r\nproxy_port=8080\r\nproxy_string=%h% %p%\r\n"_s) },
        AddCase {
            "blanks_only_are_no_name", shipped, { u"   "_s, u"mxs.mail.ru"_s, u"25"_s, false, {}, {}, {} }, shipped }),
    [](const auto &row) { return std::string(row.param.name); });

// A service added under a name with blanks around it is found again under its name with all it holds.
TEST_F(MailCatalogueTest, AServiceWithBlanksAroundItsNameReadsBackWhole)
{
    m_folder.writeBytes(catalogue, shipped);
    services().add({ u"  Свой "_s, u"smtp.example.org"_s, u"2525"_s, true, u"proxy.example.org"_s, u"8080"_s,
        u"CONNECT %h%:%p%"_s });
    EXPECT_EQ(services().names(), (QStringList { u"mxs.mail.ru"_s, u"mx.yandex.ru"_s, u"Свой"_s }));
    EXPECT_EQ(described(services().service(services().names().last())),
        described(settings(u"smtp.example.org"_s, 2525, true, u"proxy.example.org"_s, 8080, u"CONNECT %h%:%p%"_s)));
}

struct RefusedNameCase
{
    const char *name;
    QString service;
    QString error;
};

void PrintTo(const RefusedNameCase &c, std::ostream *out)
{
    *out << c.name;
}

class RefusedServiceNames : public MailCatalogueTest, public ::testing::WithParamInterface<RefusedNameCase>
{
};

// A name that the file could not give back as written is refused before anything is written.
TEST_P(RefusedServiceNames, LeaveTheCatalogueAlone)
{
    const RefusedNameCase &c = GetParam();
    m_folder.writeBytes(catalogue, shipped);
    try {
        services().add({ c.service, u"smtp.example.org"_s, u"25"_s, true, u"p"_s, u"23"_s, u"%h% %p%"_s });
        // FAIL returns from the test body, so the byte comparison at the end runs only after a
        // GrumbexError was caught.
        FAIL() << "no error";
    } catch (const GrumbexError &error) {
        EXPECT_EQ(error.text(), c.error);
    }
    EXPECT_EQ(m_folder.readBytes(catalogue), shipped);
}

// The message names a single character. In "[Моя] почта" it is the closing bracket, not the
// opening one; in "Café]" it is é, although the bracket is there too. A line break cannot be shown
// usefully, so only its code is given.
INSTANTIATE_TEST_SUITE_P(Names, RefusedServiceNames,
    ::testing::Values(RefusedNameCase { "closing_bracket", u"[Моя] почта"_s,
                          u"Название соединения «[Моя] почта» нельзя записать в SMTP.ini: в нём есть знак «]» "
                          u"(U+005D). Уберите или замените этот знак."_s },
        RefusedNameCase { "line_break", u"Моя\nпочта"_s,
            u"Название соединения «Моя\nпочта» нельзя записать в SMTP.ini: в нём есть знак U+000A. Уберите или "
            u"замените этот знак."_s },
        RefusedNameCase { "outside_the_code_page", u"Café]"_s,
            u"Название соединения «Café]» нельзя записать в SMTP.ini: в нём есть знак «é» (U+00E9), которого нет "
            u"в кодировке файла (windows-1251). Уберите или замените этот знак."_s }),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(MailCatalogueTest, AWriteThatFailsNamesTheFile)
{
    // A folder where the catalogue should be cannot be written as a file.
    ASSERT_TRUE(QDir().mkpath(m_folder.path(catalogue)));
    try {
        // Name and server are plain text, so the call gets past the name check and fails at the
        // write.
        services().add({ u"n"_s, u"s"_s, u"25"_s, false, {}, {}, {} });
        FAIL() << "no error";
    } catch (const GrumbexError &error) {
        EXPECT_EQ(error.text(), u"Unable to write to "_s + m_folder.path(catalogue));
    }
}

struct NumberCase
{
    const char *name;
    QString text;
    int value; // with the default 23
};

void PrintTo(const NumberCase &c, std::ostream *out)
{
    *out << c.name;
}

class WholeNumberTable : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(WholeNumberTable, ReadsTheField)
{
    // A result of 23 marks a refused text, which works because no row spells out 23 itself.
    EXPECT_EQ(MailServices::wholeNumber(GetParam().text, 23), GetParam().value);
}

// A number past the int range gives the default and is not cut or wrapped: 2147483647 passes,
// 2147483648 gives 23. The smallest int is written as a subtraction because 2147483648 is too
// large for an int. 0x19 is 16 + 9 = 25. One stray blank or letter makes the whole text
// unreadable; the digits before it are not used.
INSTANTIATE_TEST_SUITE_P(Fields, WholeNumberTable,
    ::testing::Values(NumberCase { "decimal", u"25"_s, 25 }, NumberCase { "plus_sign", u"+8080"_s, 8080 },
        NumberCase { "minus_sign", u"-1"_s, -1 }, NumberCase { "zero", u"0"_s, 0 },
        NumberCase { "largest", u"2147483647"_s, 2147483647 },
        NumberCase { "smallest", u"-2147483648"_s, -2147483647 - 1 }, NumberCase { "too_large", u"2147483648"_s, 23 },
        NumberCase { "empty", {}, 23 }, NumberCase { "sign_alone", u"-"_s, 23 },
        NumberCase { "letter_after_digit", u"8o"_s, 23 }, NumberCase { "leading_blank", u" 25"_s, 23 },
        NumberCase { "trailing_blank", u"25 "_s, 23 }, NumberCase { "hexadecimal", u"0x19"_s, 25 },
        NumberCase { "other_digits", u"٢٥"_s, 23 }),
    [](const auto &row) { return std::string(row.param.name); });

// The six Mail values of the program key over the settings of the first service.
class StoredMailSettingsTest : public ::testing::Test
{
protected:
    SettingsKey programKey() const { return SettingsStore().openKey(SettingsKeys::program(), true).value(); }

    TestFolder m_folder;
};

TEST_F(StoredMailSettingsTest, EachStoredValueReplacesItsSetting)
{
    // The first check needs a store without Mail values, so nothing from another test may be left
    // in it.
    const MailServerSettings first = settings(u"first.example.org"_s, 25);
    MailServerSettings applied = first;
    StoredMailSettings::apply(programKey(), applied);
    EXPECT_EQ(described(applied), described(first));

    // A stored port alone overrides the catalogue's port and keeps its host.
    programKey().writeInteger(u"Mail Port"_s, 2525);
    // apply() changes its argument in place, so each round starts again from the first service.
    applied = first;
    StoredMailSettings::apply(programKey(), applied);
    EXPECT_EQ(described(applied), described(settings(u"first.example.org"_s, 2525)));

    SettingsKey key = programKey();
    // The name is in small letters here and still counts as "Mail Host": value names match without
    // regard to case.
    key.writeString(u"mail host"_s, u"stored.example.org"_s);
    key.writeBool(u"Mail Proxy"_s, true);
    key.writeString(u"Mail Proxy Host"_s, u"proxy.example.org"_s);
    key.writeInteger(u"Mail Proxy Port"_s, 3128);
    key.writeString(u"Mail Proxy Str"_s, u"%h%"_s);
    applied = first;
    StoredMailSettings::apply(programKey(), applied);
    EXPECT_EQ(described(applied),
        described(settings(u"stored.example.org"_s, 2525, true, u"proxy.example.org"_s, 3128, u"%h%"_s)));
}

// The values go straight into the argument one after another, host before port, so an error leaves
// the earlier ones changed.
TEST_F(StoredMailSettingsTest, AValueOfTheWrongTypeFailsAfterTheOnesBeforeIt)
{
    SettingsKey key = programKey();
    key.writeString(u"Mail Host"_s, u"stored.example.org"_s);
    key.writeString(u"Mail Port"_s, u"2525"_s);
    // A valid value behind the bad one: the proxy is still off in the result, so reading stopped
    // at the port.
    key.writeBool(u"Mail Proxy"_s, true);
    MailServerSettings applied = settings(u"first.example.org"_s, 25);
    try {
        StoredMailSettings::apply(programKey(), applied);
        FAIL() << "no error";
    } catch (const GrumbexError &error) {
        EXPECT_EQ(error.text(), u"Invalid data type for 'Mail Port'"_s);
    }
    EXPECT_EQ(described(applied), described(settings(u"stored.example.org"_s, 25)));
}

TEST_F(StoredMailSettingsTest, StoringWritesAllSixWithTheirTypes)
{
    const MailServerSettings chosen = settings(u"mx.example.org"_s, 26, true, u"proxy"_s, 8080, u"%p%"_s);
    SettingsKey key = programKey();
    StoredMailSettings::store(key, chosen);

    const SettingsKey stored = programKey();
    EXPECT_EQ(stored.readString(u"Mail Host"_s), u"mx.example.org"_s);
    EXPECT_EQ(stored.readInteger(u"Mail Port"_s), 26);
    EXPECT_TRUE(stored.readBool(u"Mail Proxy"_s));
    EXPECT_EQ(stored.readString(u"Mail Proxy Host"_s), u"proxy"_s);
    EXPECT_EQ(stored.readInteger(u"Mail Proxy Port"_s), 8080);
    EXPECT_EQ(stored.readString(u"Mail Proxy Str"_s), u"%p%"_s);
    // A string read as a number is a type error, so these really are numbers and strings.
    EXPECT_THROW(stored.readString(u"Mail Port"_s), GrumbexError);
    EXPECT_THROW(stored.readInteger(u"Mail Host"_s), GrumbexError);

    MailServerSettings applied;
    StoredMailSettings::apply(stored, applied);
    EXPECT_EQ(described(applied), described(chosen));
}

} // namespace
