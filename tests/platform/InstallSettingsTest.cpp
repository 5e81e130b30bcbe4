/*
 * Checks that an installation setting comes from the settings store when a value of the right type
 * is there, and from the build default otherwise. Each row of the table ties the name of a stored
 * value to its getter and its default, and one test takes it through four states: no store, no
 * value, a good value and one of the wrong type. The same InstallSettings object serves all four,
 * so it must look into the store at each call. The other test puts junk where the default store
 * belongs.
 */
#include "platform/InstallSettings.h"
#include "QtPrinters.h"
#include "TestFolder.h"
#include "generated/InstallDefaults.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString installationKey = u"\\Software\\Tamzor\\Grumbex\\Installation"_s;

struct Setting
{
    const char *name;
    QString valueName;
    // Holds a pointer to a member as well as a lambda; the lambdas turn integers into text, so
    // that all settings compare as strings.
    std::function<QString(const InstallSettings &)> read;
    QString buildDefault;
};

void PrintTo(const Setting &c, std::ostream *out)
{
    *out << c.name;
}

class InstallSettingsOverride : public testing::TestWithParam<Setting>
{
protected:
    // The order of these members matters: each one below is initialised from the one above it.
    TestFolder m_folder;
    // The values are read from the store they are given, not from the user's.
    SettingsStore m_store { m_folder.path(u"settings/Grumbex.sqlite"_s) };
    InstallSettings m_installation { m_store };
};

TEST_P(InstallSettingsOverride, StoredValueWinsOverTheBuildDefault)
{
    const Setting &setting = GetParam();
    EXPECT_EQ(setting.read(m_installation), setting.buildDefault) << "no store";

    // The true lets openKey create what is missing. The key is still empty, so the next check sees
    // a key without the value.
    SettingsKey key = m_store.openKey(installationKey, true).value();
    EXPECT_EQ(setting.read(m_installation), setting.buildDefault) << "no value";

    // The integers among them; the rest are strings.
    const bool isPort = setting.valueName == u"FTP Port"_s || setting.valueName == u"FTP TLS"_s;
    // FTP TLS gets 2121 too and has to return it unchanged, so its getter must not limit the
    // number.
    if (isPort)
        key.writeInteger(setting.valueName, 2121);
    else
        key.writeString(setting.valueName, u"override.example"_s);
    EXPECT_EQ(setting.read(m_installation), isPort ? u"2121"_s : u"override.example"_s);
    EXPECT_FALSE(QFileInfo::exists(SettingsStore::defaultPath())) << "the user's store was used";

    // A value of the wrong type cannot be read: the default holds.
    if (isPort)
        key.writeString(setting.valueName, u"2121"_s);
    else
        key.writeInteger(setting.valueName, 1);
    // The port is now the string "2121", which could be converted to a number, yet the default is
    // expected: the stored type has to match.
    EXPECT_EQ(setting.read(m_installation), setting.buildDefault) << "wrong type";
}

// No length is passed, so the array must end with a zero unit, where the reading stops.
QString text(const char16_t *value)
{
    return QString::fromUtf16(value);
}

// The first field becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores. A new integer setting needs a lambda here and its value name added to
// isPort in the test, or it would be stored as a string.
INSTANTIATE_TEST_SUITE_P(Cases, InstallSettingsOverride,
    testing::Values(
        Setting { "AuthorMail", u"Author Mail"_s, &InstallSettings::authorEmail, text(InstallDefaults::authorEmail) },
        Setting { "SmtpHost1", u"SMTP Host 1"_s, &InstallSettings::defaultSmtpHost, text(InstallDefaults::smtpHost1) },
        Setting { "SmtpHost2", u"SMTP Host 2"_s, &InstallSettings::secondSmtpHost, text(InstallDefaults::smtpHost2) },
        Setting { "SmtpExampleHost", u"SMTP Example Host"_s, &InstallSettings::exampleSmtpHost,
            text(InstallDefaults::smtpExampleHost) },
        Setting { "FtpHost", u"FTP Host"_s, &InstallSettings::ftpHost, text(InstallDefaults::ftpHost) },
        Setting { "FtpPort", u"FTP Port"_s,
            [](const InstallSettings &installation) { return QString::number(installation.ftpPort()); },
            QString::number(InstallDefaults::ftpPort) },
        Setting { "FtpUser", u"FTP User"_s, &InstallSettings::ftpUser, text(InstallDefaults::ftpUser) },
        Setting { "FtpPassword", u"FTP Password"_s, &InstallSettings::ftpPassword, text(InstallDefaults::ftpPassword) },
        Setting { "FtpTls", u"FTP TLS"_s,
            [](const InstallSettings &installation) { return QString::number(installation.ftpTls()); },
            QString::number(InstallDefaults::ftpTls) },
        Setting { "FtpTlsPin", u"FTP TLS Pin"_s, &InstallSettings::ftpTlsPin, text(InstallDefaults::ftpTlsPin) },
        Setting { "UpdateKey", u"Update Key"_s, &InstallSettings::updateKey, text(InstallDefaults::updateKey) },
        Setting { "SiteAuthor", u"Site Author"_s, &InstallSettings::authorSite, text(InstallDefaults::siteAuthor) },
        Setting { "SiteDownload1", u"Site Download 1"_s, &InstallSettings::downloadSite1,
            text(InstallDefaults::siteDownload1) },
        Setting { "SiteDownload2", u"Site Download 2"_s, &InstallSettings::downloadSite2,
            text(InstallDefaults::siteDownload2) },
        Setting {
            "SiteFreeware", u"Site Freeware"_s, &InstallSettings::freewareSite, text(InstallDefaults::siteFreeware) },
        Setting { "SiteDownload3", u"Site Download 3"_s, &InstallSettings::downloadSite3,
            text(InstallDefaults::siteDownload3) }),
    [](const testing::TestParamInfo<Setting> &row) { return std::string(row.param.name); });

TEST(InstallSettings, ADamagedStoreLeavesTheDefaults)
{
    TestFolder folder;
    const QString path = SettingsStore::defaultPath();
    // Opening a file for writing does not create missing folders.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1024, 'x'));
    // Closed before the store opens the path, so that the bytes are in the file and not in a
    // buffer.
    file.close();
    const InstallSettings installation { SettingsStore(path) };
    EXPECT_EQ(installation.ftpHost(), text(InstallDefaults::ftpHost));
    EXPECT_EQ(installation.ftpPort(), InstallDefaults::ftpPort);
}

} // namespace
