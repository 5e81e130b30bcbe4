// Runs the built grumbex-sign as the maker does and reads back what it wrote.

#include "QtPrinters.h"
#include "TestFolder.h"
#include "generated/InstallDefaults.h"
#include "platform/InstallSettings.h"
#include "platform/SettingsStore.h"
#include "sync/UpdateManifest.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int toolLimitMs = 60000;

struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runSign(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral(GRUMBEX_SIGN_PATH), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(toolLimitMs) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

// A maker's folder: a key pair made by the tool in "keys", an update folder "GXUpdate".
class SignToolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const ToolRun keygen = runSign({ u"keygen"_s, path(u"keys"_s) });
        ASSERT_EQ(keygen.exitCode, 0) << keygen.err.toStdString();
        m_folder.writeBytes(u"GXUpdate/Grumbex"_s, "main program 2.0");
        m_folder.writeBytes(u"GXUpdate/ReadMe.txt"_s, "what is new");
        m_folder.writeBytes(u"GXUpdate/Help/Changes.htm"_s, "<p>new</p>");
        m_folder.writeBytes(u"GXUpdate/Help/notes.txt"_s, "notes");
    }

    QString path(const QString &name) const { return m_folder.path(name); }
    QString publicKey() const { return QString::fromLatin1(m_folder.readBytes(u"keys/update.pub"_s)); }

    TestFolder m_folder;
};

TEST_F(SignToolTest, SignsAnUpdateFolderThatVerifiesWithTheGeneratedKey)
{
    const QFileDevice::Permissions secret = QFile::permissions(path(u"keys/update.key"_s));
    EXPECT_TRUE(secret.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(
        secret & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
    EXPECT_EQ(QByteArray::fromBase64(m_folder.readBytes(u"keys/update.pub"_s)).size(), 32);
    EXPECT_TRUE(publicKey().endsWith(u'\n'));

    const ToolRun sign = runSign({ u"sign"_s, path(u"keys/update.key"_s), path(u"GXUpdate"_s) });
    ASSERT_EQ(sign.exitCode, 0) << sign.err.toStdString();
    EXPECT_TRUE(sign.out.contains(u"файлов: 2"_s)) << sign.out.toStdString();

    const QByteArray manifest = m_folder.readBytes(u"GXUpdate/Manifest.txt"_s);
    const UpdateManifest verified = UpdateManifest::verified(manifest, publicKey());
    QStringList paths;
    for (const UpdateManifest::Entry &entry : verified.entries()) {
        paths.append(entry.path);
        EXPECT_NO_THROW(verified.check(entry.path, path(u"GXUpdate/"_s + entry.path)));
    }
    EXPECT_EQ(paths, (QStringList { u"Grumbex"_s, u"Help/Changes.htm"_s }));

    // Signing again passes over the manifest itself and gives the same bytes.
    ASSERT_EQ(runSign({ u"sign"_s, path(u"keys/update.key"_s), path(u"GXUpdate"_s) }).exitCode, 0);
    EXPECT_EQ(m_folder.readBytes(u"GXUpdate/Manifest.txt"_s), manifest);
}

TEST_F(SignToolTest, KeygenNeverOverwritesAKey)
{
    const QByteArray secret = m_folder.readBytes(u"keys/update.key"_s);
    const ToolRun again = runSign({ u"keygen"_s, path(u"keys"_s) });
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_EQ(again.err,
        u"grumbex-sign: В папке «%1» уже есть ключ (update.key или update.pub); он не перезаписывается.\n"_s.arg(
            path(u"keys"_s)));
    EXPECT_EQ(m_folder.readBytes(u"keys/update.key"_s), secret);
}

struct SignCase
{
    const char *name;
    QString keyFile;
    QString folder;
    QString expected; // %1: the key file, %2: the folder
};

void PrintTo(const SignCase &c, std::ostream *out)
{
    *out << c.name;
}

class SignToolRefusal : public SignToolTest, public testing::WithParamInterface<SignCase>
{
};

TEST_P(SignToolRefusal, ExplainsAndWritesNothing)
{
    const SignCase &c = GetParam();
    // A secret key whose public half does not belong to its seed.
    QByteArray damaged = QByteArray::fromBase64(m_folder.readBytes(u"keys/update.key"_s));
    damaged[40] = char(damaged[40] ^ 1);
    m_folder.writeBytes(u"keys/damaged.key"_s, damaged.toBase64() + '\n');

    const ToolRun run = runSign({ u"sign"_s, path(c.keyFile), path(c.folder) });
    EXPECT_EQ(run.exitCode, 2);
    const QString expected = QString(c.expected).replace(u"%1"_s, path(c.keyFile)).replace(u"%2"_s, path(c.folder));
    EXPECT_EQ(run.err, u"grumbex-sign: "_s + expected + u'\n');
    EXPECT_FALSE(m_folder.exists(u"GXUpdate/Manifest.txt"_s));
}

INSTANTIATE_TEST_SUITE_P(Cases, SignToolRefusal,
    testing::Values(SignCase { "PublicKeyForSecretKey", u"keys/update.pub"_s, u"GXUpdate"_s,
                        u"«%1» не секретный ключ подписи: нужен файл update.key, записанный командой "
                        "«grumbex-sign keygen»."_s },
        SignCase { "DamagedKey", u"keys/damaged.key"_s, u"GXUpdate"_s,
            u"«%1» не секретный ключ подписи: нужен файл update.key, записанный командой «grumbex-sign keygen»."_s },
        SignCase { "MissingKeyFile", u"keys/none.key"_s, u"GXUpdate"_s, u"Не удаётся прочитать файл ключа «%1»."_s },
        SignCase {
            "MissingFolder", u"keys/update.key"_s, u"Nowhere"_s, u"Не удаётся прочитать папку обновления «%2»."_s },
        SignCase { "FileForFolder", u"keys/update.key"_s, u"GXUpdate/Grumbex"_s,
            u"Не удаётся прочитать папку обновления «%2»."_s }),
    [](const testing::TestParamInfo<SignCase> &info) { return std::string(info.param.name); });

TEST_F(SignToolTest, AWrongCommandLineShowsTheUsage)
{
    for (const QStringList &arguments :
        { QStringList {}, QStringList { u"sign"_s, path(u"keys/update.key"_s) }, QStringList { u"verify"_s } }) {
        const ToolRun run = runSign(arguments);
        EXPECT_EQ(run.exitCode, 1) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(u"Использование:"_s));
    }
}

TEST_F(SignToolTest, PointSetsTheInstallationAndUnpointRestoresTheBuildDefaults)
{
    const ToolRun point = runSign(
        { u"point"_s, u"127.0.0.1"_s, u"2121"_s, u"maker"_s, u"-"_s, path(u"keys/update.pub"_s) }, "pass word\n");
    ASSERT_EQ(point.exitCode, 0) << point.err.toStdString();
    EXPECT_FALSE(point.out.contains(u"pass word"_s) || point.err.contains(u"pass word"_s));
    EXPECT_EQ(InstallSettings::ftpHost(), u"127.0.0.1"_s);
    EXPECT_EQ(InstallSettings::ftpPort(), 2121);
    EXPECT_EQ(InstallSettings::ftpUser(), u"maker"_s);
    EXPECT_EQ(InstallSettings::ftpPassword(), u"pass word"_s);
    EXPECT_EQ(InstallSettings::updateKey(), publicKey().trimmed());
    // The store now holds the maker's account: the user's alone.
    EXPECT_EQ(QFile::permissions(SettingsStore::defaultPath()),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    const ToolRun badPort
        = runSign({ u"point"_s, u"127.0.0.1"_s, u"21x"_s, u"maker"_s, u"secret"_s, path(u"keys/update.pub"_s) });
    EXPECT_EQ(badPort.exitCode, 2);
    EXPECT_EQ(badPort.err, u"grumbex-sign: Порт «21x» не число от 1 до 65535.\n"_s);
    const ToolRun secretForPublic
        = runSign({ u"point"_s, u"127.0.0.1"_s, u"2121"_s, u"maker"_s, u"secret"_s, path(u"keys/update.key"_s) });
    EXPECT_EQ(secretForPublic.exitCode, 2);
    EXPECT_EQ(secretForPublic.err,
        u"grumbex-sign: «%1» не открытый ключ обновлений: нужен файл update.pub, записанный командой "
        "«grumbex-sign keygen».\n"_s.arg(path(u"keys/update.key"_s)));
    EXPECT_EQ(InstallSettings::ftpPassword(), u"pass word"_s) << "a refused point changes nothing";

    ASSERT_EQ(runSign({ u"unpoint"_s }).exitCode, 0);
    EXPECT_EQ(InstallSettings::ftpHost(), QString::fromUtf16(InstallDefaults::ftpHost));
    EXPECT_EQ(InstallSettings::ftpPort(), InstallDefaults::ftpPort);
    EXPECT_EQ(InstallSettings::ftpUser(), QString::fromUtf16(InstallDefaults::ftpUser));
    EXPECT_EQ(InstallSettings::ftpPassword(), QString::fromUtf16(InstallDefaults::ftpPassword));
    EXPECT_EQ(InstallSettings::updateKey(), QString::fromUtf16(InstallDefaults::updateKey));
}

} // namespace
