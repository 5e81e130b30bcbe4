// Runs the built grumbex-sign as the maker does and reads back what it wrote.

#include "QtPrinters.h"
#include "TestFolder.h"
#include "generated/InstallDefaults.h"
#include "platform/InstallSettings.h"
#include "platform/SettingsStore.h"
#include "sync/UpdateManifest.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// One minute for a single run. A tool that is still going after that counts as failed, so a hang
// ends in a failed expectation instead of a test program that stands still.
constexpr int toolLimitMs = 60000;

struct ToolRun
{
    // Stays -1 when the tool did not start, crashed or ran out of time, which matches none of the
    // codes expected below: 0 for work done, 1 for a command line that does not fit the usage, 2
    // for a request understood but refused.
    int exitCode = -1;
    QString out;
    QString err;
};

// Gives the tool its arguments and its whole standard input, waits for the end and returns both
// output streams decoded as UTF-8. QProcess buffers the two streams while it waits, so a long
// message cannot block the tool.
ToolRun runSign(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral(GRUMBEX_SIGN_PATH), arguments);
    // The bytes are queued even if the process is still starting, and the channel closes after
    // they have gone out. Closing it matters for "point ... -", which reads a password: with no
    // input given, the tool sees the end of its input at once instead of waiting for a keyboard.
    process.write(input);
    process.closeWriteChannel();
    // A failed start and a timeout both make waitForFinished return false; a crash finishes in
    // time but is not a NormalExit. All of them give the default ToolRun, and the destructor of
    // QProcess kills a process that is still running.
    if (!process.waitForFinished(toolLimitMs) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

// A maker's folder: a key pair made by the tool in "keys", an update folder "GXUpdate".
class SignToolTest : public testing::Test
{
protected:
    // Runs before each test, so each starts with a new key that has signed nothing yet. A failed
    // ASSERT here keeps the test body from running. Of the four files, two are to be signed and
    // two are .txt files to be passed over, one of each in a subfolder to show that the tool goes
    // down into folders.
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
    // Returns the text of the key file with its final newline. UpdateManifest::verified is given
    // it in that form, while the stored setting is compared with the trimmed text.
    QString publicKey() const { return QString::fromLatin1(m_folder.readBytes(u"keys/update.pub"_s)); }

    TestFolder m_folder;
};

TEST_F(SignToolTest, SignsAnUpdateFolderThatVerifiesWithTheGeneratedKey)
{
    // The secret key has to be readable and writable by its owner and closed to group and others.
    // The exact mode is not compared, just these bits.
    const QFileDevice::Permissions secret = QFile::permissions(path(u"keys/update.key"_s));
    EXPECT_TRUE(secret.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(
        secret & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
    // fromBase64 skips characters outside its alphabet, so the newline at the end does not disturb
    // the count of 32 decoded bytes. The newline itself is checked on the next line.
    EXPECT_EQ(QByteArray::fromBase64(m_folder.readBytes(u"keys/update.pub"_s)).size(), 32);
    EXPECT_TRUE(publicKey().endsWith(u'\n'));

    const ToolRun sign = runSign({ u"sign"_s, path(u"keys/update.key"_s), path(u"GXUpdate"_s) });
    ASSERT_EQ(sign.exitCode, 0) << sign.err.toStdString();
    // The whole output is compared, so the order of the skipped files and their paths relative to
    // the update folder count too. Release 1 comes from a key without a record of releases, and 2
    // files are the four of SetUp less the two .txt ones.
    EXPECT_EQ(sign.out,
        u"Пропущено «ReadMe.txt»: файлы .txt обновление не берёт.\n"
        "Пропущено «Help/notes.txt»: файлы .txt обновление не берёт.\n"
        "Манифест записан: %1 (выпуск 1, файлов: 2)\n"_s.arg(path(u"GXUpdate/Manifest.txt"_s)));
    // Standard error has to be empty as well: a key file with the permissions keygen gave it must
    // not bring the warning about an exposed key.
    EXPECT_EQ(sign.err, QString());

    const QByteArray manifest = m_folder.readBytes(u"GXUpdate/Manifest.txt"_s);
    // Verifies the signature with the public key first; the loop then compares the listed files
    // with those on disk through check, which reports a mismatch by throwing.
    const UpdateManifest verified = UpdateManifest::verified(manifest, publicKey());
    QStringList paths;
    for (const UpdateManifest::Entry &entry : verified.entries()) {
        paths.append(entry.path);
        EXPECT_NO_THROW(verified.check(entry.path, path(u"GXUpdate/"_s + entry.path)));
    }
    EXPECT_EQ(paths, (QStringList { u"Grumbex"_s, u"Help/Changes.htm"_s }));
    EXPECT_EQ(verified.release(), 1);
    // The record of releases lies beside the key, not in the update folder, so the count belongs
    // to the key: the last signed number in decimal and a newline.
    EXPECT_EQ(m_folder.readBytes(u"keys/update.release"_s), "1\n");

    // Signing again passes over the manifest itself and gives the same files as the next release.
    ASSERT_EQ(runSign({ u"sign"_s, path(u"keys/update.key"_s), path(u"GXUpdate"_s) }).exitCode, 0);
    const UpdateManifest again = UpdateManifest::verified(m_folder.readBytes(u"GXUpdate/Manifest.txt"_s), publicKey());
    EXPECT_EQ(again.release(), 2);
    // Fatal on purpose: the loop below uses one index for both lists and would run past the end of
    // the shorter one.
    ASSERT_EQ(again.entries().size(), verified.entries().size());
    for (qsizetype i = 0; i < again.entries().size(); ++i) {
        EXPECT_EQ(again.entries()[i].path, verified.entries()[i].path);
        EXPECT_EQ(again.entries()[i].sha256, verified.entries()[i].sha256);
    }
}

TEST_F(SignToolTest, EachManifestOfAKeyHasAHigherReleaseThanAnyBefore)
{
    // Reads and verifies the manifest anew on each call, so the number comes from a file whose
    // signature holds, not from what the tool printed.
    const auto signedRelease = [this] {
        return UpdateManifest::verified(m_folder.readBytes(u"GXUpdate/Manifest.txt"_s), publicKey()).release();
    };
    const QString key = path(u"keys/update.key"_s);
    const QString folder = path(u"GXUpdate"_s);
    // The first release may be any allowed number, here 40. Without the option the next one is the
    // recorded number plus one, 41. The third run jumps to 50 and puts the option before the key
    // and the folder, which shows that its place does not matter.
    ASSERT_EQ(runSign({ u"sign"_s, key, folder, u"--release"_s, u"40"_s }).exitCode, 0);
    EXPECT_EQ(signedRelease(), 40);
    ASSERT_EQ(runSign({ u"sign"_s, key, folder }).exitCode, 0);
    EXPECT_EQ(signedRelease(), 41);
    ASSERT_EQ(runSign({ u"sign"_s, u"--release"_s, u"50"_s, key, folder }).exitCode, 0);
    EXPECT_EQ(signedRelease(), 50);
    // Kept to be compared byte for byte after all the refusals below; even a new signature with
    // the same release number would show.
    const QByteArray manifest = m_folder.readBytes(u"GXUpdate/Manifest.txt"_s);

    // Not higher than the last: refused, nothing written, no number spent.
    for (const QString &release : { u"50"_s, u"7"_s }) {
        // The number has to be strictly higher: 50 is refused just as 7 is, since 50 is the last
        // one recorded.
        const ToolRun lower = runSign({ u"sign"_s, key, folder, u"--release"_s, release });
        EXPECT_EQ(lower.exitCode, 2);
        EXPECT_EQ(lower.err,
            u"grumbex-sign: Выпуск %1 не выше последнего подписанного этим ключом (50): установленные программы "
            "приняли бы его за старый. Нужен номер больше 50.\n"_s.arg(release));
    }
    // These fail on their form or range before they are compared with the record. "051" would be
    // 51 and so higher than 50, yet the leading zero is refused; 2147483648 is one more than a
    // signed 32-bit integer can hold.
    for (const QString &release : { u"0"_s, u"-3"_s, u"x"_s, u"051"_s, u"2147483648"_s, QString() }) {
        const ToolRun wrong = runSign({ u"sign"_s, key, folder, u"--release"_s, release });
        EXPECT_EQ(wrong.exitCode, 2) << release.toStdString();
        EXPECT_TRUE(wrong.err.contains(u"не целое число от 1 до 2147483647"_s)) << wrong.err.toStdString();
    }
    // An option without its value is a wrong command line, hence 1 and not 2. After this ninth
    // refusal the manifest and the record must both be as the run with 50 left them.
    EXPECT_EQ(runSign({ u"sign"_s, key, folder, u"--release"_s }).exitCode, 1);
    EXPECT_EQ(m_folder.readBytes(u"GXUpdate/Manifest.txt"_s), manifest);
    EXPECT_EQ(m_folder.readBytes(u"keys/update.release"_s), "50\n");

    // The last release of the key cannot be signed past; a damaged record of releases is not guessed at.
    ASSERT_EQ(runSign({ u"sign"_s, key, folder, u"--release"_s, u"2147483647"_s }).exitCode, 0);
    const ToolRun exhausted = runSign({ u"sign"_s, key, folder });
    EXPECT_EQ(exhausted.exitCode, 2);
    EXPECT_EQ(exhausted.err, u"grumbex-sign: Выпуски этого ключа исчерпаны: подписан наибольший, 2147483647.\n"_s);
    // Starting again from 1 would give releases that installed programs take for old ones, so an
    // unreadable record stops the signing and the message tells the maker how to restore it.
    m_folder.writeBytes(u"keys/update.release"_s, "seven\n");
    const ToolRun damaged = runSign({ u"sign"_s, key, folder });
    EXPECT_EQ(damaged.exitCode, 2);
    EXPECT_EQ(damaged.err,
        u"grumbex-sign: В файле выпусков «%1» нет номера выпуска. Восстановите его: номер последнего подписанного "
        "выпуска, одной строкой.\n"_s.arg(path(u"keys/update.release"_s)));
}

TEST_F(SignToolTest, AFolderThatNoInstallationCouldReceiveIsRefusedAndNoReleaseSpent)
{
    // An .htm file, because a .txt one would be passed over before its name mattered. The space is
    // the whole trouble: the file list of the FTP server would yield "page.htm" for "new
    // page.htm".
    m_folder.writeBytes(u"GXUpdate/Help/new page.htm"_s, "a page");
    const ToolRun run = runSign({ u"sign"_s, path(u"keys/update.key"_s), path(u"GXUpdate"_s) });
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err,
        u"grumbex-sign: «%1» не может войти в обновление: в имени пробел, а список файлов FTP-сервера отдаёт из "
        "такого имени только последнее слово.\n"_s.arg(path(u"GXUpdate/Help/new page.htm"_s)));
    EXPECT_EQ(run.out, QString());
    // SetUp signs nothing, so neither file existed before the run. Their absence shows that the
    // folder is checked before a number is recorded.
    EXPECT_FALSE(m_folder.exists(u"GXUpdate/Manifest.txt"_s));
    EXPECT_FALSE(m_folder.exists(u"keys/update.release"_s));
}

TEST_F(SignToolTest, NothingIsWrittenThroughALinkAndAnExposedKeyIsToldOf)
{
    // keygen: a link that leads nowhere stands where the secret key would go.
    const QString elsewhere = path(u"elsewhere/stolen.key"_s);
    // The target folder has to exist: without it a write through the link would fail by itself,
    // and the test would pass even if the tool followed links.
    QDir().mkpath(path(u"elsewhere"_s));
    QDir().mkpath(path(u"newkeys"_s));
    // QFile::link takes the target first and the name of the link second. QFile::exists is false
    // for a link whose target does not exist, so a plain check for an existing key would not
    // notice this one; the tool has to look at the link itself.
    ASSERT_TRUE(QFile::link(elsewhere, path(u"newkeys/update.key"_s)));
    const ToolRun keygen = runSign({ u"keygen"_s, path(u"newkeys"_s) });
    EXPECT_EQ(keygen.exitCode, 2);
    EXPECT_EQ(keygen.err,
        u"grumbex-sign: «%1» — символическая ссылка; через ссылку grumbex-sign ничего не записывает.\n"_s.arg(
            path(u"newkeys/update.key"_s)));
    EXPECT_FALSE(QFile::exists(elsewhere));
    // The public half must not be left behind alone when the secret one could not be written.
    EXPECT_FALSE(m_folder.exists(u"newkeys/update.pub"_s));

    // sign: neither the record of releases nor the manifest goes through a link.
    ASSERT_TRUE(QFile::link(path(u"elsewhere/release"_s), path(u"keys/update.release"_s)));
    const ToolRun release = runSign({ u"sign"_s, path(u"keys/update.key"_s), path(u"GXUpdate"_s) });
    EXPECT_EQ(release.exitCode, 2);
    EXPECT_TRUE(release.err.contains(u"символическая ссылка"_s)) << release.err.toStdString();
    // Removes the link, not its target. While it stood there, the next run would stop at the
    // record again and the check of the manifest would not be reached.
    QFile::remove(path(u"keys/update.release"_s));
    ASSERT_TRUE(QFile::link(path(u"elsewhere/Manifest.txt"_s), path(u"GXUpdate/Manifest.txt"_s)));
    const ToolRun manifest = runSign({ u"sign"_s, path(u"keys/update.key"_s), path(u"GXUpdate"_s) });
    EXPECT_EQ(manifest.exitCode, 2);
    EXPECT_TRUE(manifest.err.contains(u"символическая ссылка"_s)) << manifest.err.toStdString();
    // Covers the targets of all three links at once, and any other file that a run might have left
    // there.
    EXPECT_TRUE(QDir(path(u"elsewhere"_s)).isEmpty());
    QFile::remove(path(u"GXUpdate/Manifest.txt"_s));

    // A secret key that others may read still signs, with a warning.
    ASSERT_TRUE(QFile::setPermissions(
        path(u"keys/update.key"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const ToolRun exposed = runSign({ u"sign"_s, path(u"keys/update.key"_s), path(u"GXUpdate"_s) });
    EXPECT_EQ(exposed.exitCode, 0);
    EXPECT_EQ(exposed.err,
        u"grumbex-sign: внимание: секретный ключ «%1» доступен не только владельцу (права 0644); его мог прочитать "
        "кто угодно на этой машине. Закройте его: chmod 600 %1\n"_s.arg(path(u"keys/update.key"_s)));
    EXPECT_TRUE(m_folder.exists(u"GXUpdate/Manifest.txt"_s));
}

TEST_F(SignToolTest, KeygenNeverOverwritesAKey)
{
    // The secret bytes are kept because the message alone would not prove that the file was left
    // alone. A replaced key would no longer match the public key that installations already hold.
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
    // Becomes the last part of the test's name through the lambda at the end of
    // INSTANTIATE_TEST_SUITE_P, so it has to be unique and made of letters, digits and
    // underscores.
    const char *name;
    // Both paths are relative to the test folder. The rows are built before any fixture exists, so
    // the test body completes them with path().
    QString keyFile;
    QString folder;
    QString expected; // %1: the key file, %2: the folder
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SignCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const SignCase &c, std::ostream *out)
{
    *out << c.name;
}

// Takes SetUp from SignToolTest, so each row gets its own key pair and update folder, and GetParam
// from the interface.
class SignToolRefusal : public SignToolTest, public testing::WithParamInterface<SignCase>
{
};

TEST_P(SignToolRefusal, ExplainsAndWritesNothing)
{
    const SignCase &c = GetParam();
    // A secret key whose public half does not belong to its seed.
    QByteArray damaged = QByteArray::fromBase64(m_folder.readBytes(u"keys/update.key"_s));
    // Byte 40 lies past the 32-byte seed, in the public half. Flipping one bit changes the byte
    // whatever key was generated, while length and Base64 stay correct, so the tool can find the
    // damage just by comparing the halves.
    damaged[40] = char(damaged[40] ^ 1);
    m_folder.writeBytes(u"keys/damaged.key"_s, damaged.toBase64() + '\n');

    const ToolRun run = runSign({ u"sign"_s, path(c.keyFile), path(c.folder) });
    EXPECT_EQ(run.exitCode, 2);
    // A row may hold just one of the markers. QString::arg fills the lowest one present, so for a
    // row with "%2" alone it would put the key file where the folder belongs; replacing by name
    // avoids that.
    const QString expected = QString(c.expected).replace(u"%1"_s, path(c.keyFile)).replace(u"%2"_s, path(c.folder));
    EXPECT_EQ(run.err, u"grumbex-sign: "_s + expected + u'\n');
    EXPECT_FALSE(m_folder.exists(u"GXUpdate/Manifest.txt"_s));
}

// A public key and a damaged secret key share one message, as do a missing folder and a file given
// in place of one: the tool tells the maker what it needs, not which check failed.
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
    [](const testing::TestParamInfo<SignCase> &row) { return std::string(row.param.name); });

TEST_F(SignToolTest, AWrongCommandLineShowsTheUsage)
{
    // No command at all, "sign" without its folder, and a command the tool does not know.
    for (const QStringList &arguments :
        { QStringList {}, QStringList { u"sign"_s, path(u"keys/update.key"_s) }, QStringList { u"verify"_s } }) {
        const ToolRun run = runSign(arguments);
        EXPECT_EQ(run.exitCode, 1) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(u"Использование:"_s));
    }
}

TEST_F(SignToolTest, PointSetsTheInstallationAndUnpointRestoresTheBuildDefaults)
{
    // The "-" stands for a password read from standard input. The line break ends it and is not
    // part of it, while the space inside stays: "pass word\n" is stored as "pass word".
    const ToolRun point = runSign(
        { u"point"_s, u"127.0.0.1"_s, u"2121"_s, u"maker"_s, u"-"_s, path(u"keys/update.pub"_s) }, "pass word\n");
    ASSERT_EQ(point.exitCode, 0) << point.err.toStdString();
    EXPECT_FALSE(point.out.contains(u"pass word"_s) || point.err.contains(u"pass word"_s));
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpHost(), u"127.0.0.1"_s);
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpPort(), 2121);
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpUser(), u"maker"_s);
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpPassword(), u"pass word"_s);
    EXPECT_EQ(InstallSettings(SettingsStore()).updateKey(), publicKey().trimmed());
    // The store now holds the maker's account: the user's alone.
    EXPECT_EQ(QFile::permissions(SettingsStore::defaultPath()),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    // The password only from standard input, and never an empty one.
    const ToolRun inArgument
        = runSign({ u"point"_s, u"127.0.0.1"_s, u"2121"_s, u"maker"_s, u"secret"_s, path(u"keys/update.pub"_s) });
    EXPECT_EQ(inArgument.exitCode, 2);
    EXPECT_EQ(inArgument.err,
        u"grumbex-sign: Пароль в командной строке виден всем в списке процессов и остаётся в истории команд. "
        "Укажите вместо него «-» и введите пароль со стандартного ввода.\n"_s);
    // Input that ends at once, an empty line and an empty line with a Windows ending. The last
    // shows that the carriage return is cut off too and does not pass for a password of one
    // character.
    for (const QByteArray &input : { QByteArray(), QByteArray("\n"), QByteArray("\r\n") }) {
        const ToolRun empty
            = runSign({ u"point"_s, u"127.0.0.1"_s, u"2121"_s, u"maker"_s, u"-"_s, path(u"keys/update.pub"_s) }, input);
        EXPECT_EQ(empty.exitCode, 2);
        EXPECT_EQ(empty.err, u"grumbex-sign: Пароль пуст (или ввод кончился раньше него): настройки не записаны.\n"_s);
    }
    // This command line has two faults, the port and a password written out. The message names the
    // port, so the port is checked before the password; in the same way the next run shows that
    // the key file comes before it.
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
    // Has to stand before unpoint: the values of the one accepted run must have outlived all the
    // refusals above.
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpPassword(), u"pass word"_s) << "a refused point changes nothing";
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpUser(), u"maker"_s);

    ASSERT_EQ(runSign({ u"unpoint"_s }).exitCode, 0);
    // The text defaults are UTF-16 arrays and need converting before they can be compared; the
    // port is a plain number.
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpHost(), QString::fromUtf16(InstallDefaults::ftpHost));
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpPort(), InstallDefaults::ftpPort);
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpUser(), QString::fromUtf16(InstallDefaults::ftpUser));
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpPassword(), QString::fromUtf16(InstallDefaults::ftpPassword));
    EXPECT_EQ(InstallSettings(SettingsStore()).updateKey(), QString::fromUtf16(InstallDefaults::updateKey));
}

TEST_F(SignToolTest, PointSetsTheEncryptionAndAPinAndTakesThemOutWhenNotGiven)
{
    const QStringList server { u"point"_s, u"127.0.0.1"_s, u"2121"_s, u"maker"_s, u"-"_s, path(u"keys/update.pub"_s) };
    // A fingerprint with a label in front, as OpenSSL prints it: 31 pairs with a colon and one
    // without make the 32 bytes of a SHA-256 hash. The tool drops the label and stores capitals,
    // so mixed case going in comes out as storedPin.
    const QString pin = u"sha256 Fingerprint="_s + QString(u"ab:"_s).repeated(31) + u"AB"_s;
    const QString storedPin = QString(u"AB:"_s).repeated(31) + u"AB"_s;
    const ToolRun point = runSign(server + QStringList { u"--tls"_s, u"2"_s, u"--pin"_s, pin }, "pass word\n");
    ASSERT_EQ(point.exitCode, 0) << point.err.toStdString();
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpTls(), 2);
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpTlsPin(), storedPin);
    EXPECT_TRUE(point.out.contains(storedPin)) << point.out.toStdString();

    // Refused before anything is read or written.
    for (const QStringList &options : { QStringList { u"--tls"_s, u"3"_s }, QStringList { u"--tls"_s, u"yes"_s },
             QStringList { u"--pin"_s, u"AB:CD"_s } }) {
        const ToolRun refused = runSign(server + options, "other\n");
        EXPECT_EQ(refused.exitCode, 2) << options.join(u' ').toStdString();
        EXPECT_TRUE(refused.err.startsWith(u"grumbex-sign: "_s)) << refused.err.toStdString();
    }
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpPassword(), u"pass word"_s);
    const ToolRun withoutValue = runSign(server + QStringList { u"--tls"_s }, "other\n");
    EXPECT_EQ(withoutValue.exitCode, 1);

    // Pointed again without them: nothing of the earlier server's encryption stays.
    ASSERT_EQ(runSign(server, "pass word\n").exitCode, 0);
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpTls(), InstallDefaults::ftpTls);
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpTlsPin(), QString::fromUtf16(InstallDefaults::ftpTlsPin));

    // The run before has already brought the defaults back, so a level is set once more to give
    // unpoint something to take out.
    ASSERT_EQ(runSign(server + QStringList { u"--tls"_s, u"1"_s }, "pass word\n").exitCode, 0);
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpTls(), 1);
    ASSERT_EQ(runSign({ u"unpoint"_s }).exitCode, 0);
    EXPECT_EQ(InstallSettings(SettingsStore()).ftpTls(), InstallDefaults::ftpTls);
}

} // namespace
