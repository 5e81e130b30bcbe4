/*
 * Exercises the signed list of update files from both ends: building it from a folder, and
 * verifying its text and then the files against it. The fixture writes a sample "GXUpdate" folder,
 * and manifest() signs it as release 7 with a key pair shared by the whole test program. Refusal
 * tests start from that good state and spoil one thing, either the text, the key or a file on
 * disk, then compare the complete error message. Texts that build() would not produce are put
 * together by hand and signed with the same key, so that the parser's rules are reached behind a
 * valid signature.
 */
#include "sync/UpdateManifest.h"
#include "QtPrinters.h"
#include "TestFolder.h"
#include "platform/GrumbexError.h"
#include "sync/UpdateKeys.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Verification tells four failures apart, each with its own text: no key, an unusable key, no
// signature, and a signature that does not match. The tests compare these texts in full, so a
// change of wording in the program has to be repeated here.
const QString noKey = u"В настройках программы нет ключа проверки обновлений (Update Key), поэтому обновление не "
                      "принимается."_s;
const QString badKey = u"Ключ проверки обновлений (Update Key) испорчен: нужен открытый ключ Ed25519, 32 байта в "
                       "base64. Обновление не принимается."_s;
const QString notSigned = u"Манифест обновления (Manifest.txt) не подписан. Обновление не принимается."_s;
const QString badSignature = u"Подпись манифеста обновления (Manifest.txt) неверна: обновление не от автора "
                             "программы или повреждено. Обновление не принимается."_s;

QString malformed(int line)
{
    return u"Манифест обновления (Manifest.txt) повреждён: строка %1."_s.arg(line);
}

// "ok", or the text of the error that the operation ended with.
QString outcome(const std::function<void()> &operation)
{
    try {
        operation();
        return u"ok"_s;
    } catch (const GrumbexError &error) {
        return error.text();
    }
}

// The pair is generated on the first call and kept until the program ends, so everything signed
// here verifies with makerPublicKey(). It differs from run to run, which is why no test expects a
// particular signature.
const UpdateKeys::KeyPair &makerKeys()
{
    static const UpdateKeys::KeyPair pair = UpdateKeys::generate();
    return pair;
}

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QString makerPublicKey()
{
    return base64(makerKeys().publicKey);
}

// A text signed with the maker's key, for manifests that the signing tool would never write.
QByteArray signedText(const QByteArray &body)
{
    // The signature covers each byte of the body, its last line end included, and nothing of the
    // "signature " line that follows. An Ed25519 signature has a fixed size, so the length output
    // is not requested and nullptr is passed.
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
        reinterpret_cast<const unsigned char *>(body.constData()), quint64(body.size()),
        reinterpret_cast<const unsigned char *>(makerKeys().secretKey.constData()));
    return body + "signature " + signature.toBase64() + '\n';
}

// Rebuilds one file line independently of the program's own code: size in bytes, SHA-256 in
// lower-case hex, path, separated by single blanks. line("a", "A") gives "1 ", 64 hex digits, " A"
// and a line end.
QByteArray line(const QByteArray &content, const QByteArray &path)
{
    return QByteArray::number(content.size()) + ' '
        + QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + ' ' + path + '\n';
}

// An update folder as the maker lays out "GXUpdate", with entries that the update takes and entries
// that the signing tool passes over.
class UpdateManifestTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto &[name, content] : files)
            m_folder.writeBytes(u"GXUpdate/"_s + name, content);
    }

    QString update(const QString &name = {}) const { return m_folder.path(u"GXUpdate/"_s + name); }
    // The folder is read anew on each call, so a test that adds or changes a file before calling
    // gets a manifest, or a refusal, for the new state.
    QByteArray manifest() const { return UpdateManifest::build(update(), makerKeys().secretKey, 7); }

    // Four of these belong in the manifest: Grumbex, Swaptail, Help/Changes.htm and
    // Help/Index_2-a+b.htm. Swaptail is empty on purpose, since a file of zero bytes must be
    // listed too. The sizes of the contents are used as numbers below, such as 16 for Grumbex and
    // 10 for Changes.htm, so editing a text here changes expected messages as well.
    static inline const QList<std::pair<QString, QByteArray>> files = {
        { u"Grumbex"_s, "main program 2.0" },
        { u"Swaptail"_s, "" },
        { u".hidden"_s, "x" },
        { u"Grumbex~"_s, "a backup" },
        { u"ReadMe.txt"_s, "the update rules pass .txt files over" },
        { u"Manifest.txt"_s, "an older manifest" },
        { u"Help/Changes.htm"_s, "<p>new</p>" },
        { u"Help/Index_2-a+b.htm"_s, "every sign a name may carry" },
        { u"Help/notes.TXT"_s, "any letter case of .txt" },
        { u"Help/Deep/inner.bin"_s, "only one level of sub-folders" },
        { u"BD/2.txt"_s, "a base" },
    };

    TestFolder m_folder;
};

TEST_F(UpdateManifestTest, ListsEachUpdateFileWithSizeAndDigestAndVerifies)
{
    const QByteArray text = manifest();
    // The expected body is spelled out byte by byte, with top-level files before those in Help.
    // Finding "signature " directly after it shows that no skipped file slipped in at the end.
    const QByteArray body = "grumbex-update-manifest 2\nrelease 7\n" + line("main program 2.0", "Grumbex")
        + line("", "Swaptail") + line("<p>new</p>", "Help/Changes.htm")
        + line("every sign a name may carry", "Help/Index_2-a+b.htm");
    ASSERT_TRUE(text.startsWith(body + "signature ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith('\n'));

    const UpdateManifest verified = UpdateManifest::verified(text, makerPublicKey());
    EXPECT_EQ(verified.release(), 7);
    ASSERT_EQ(verified.entries().size(), 4);
    for (const UpdateManifest::Entry &entry : verified.entries()) {
        const QByteArray content = m_folder.readBytes(u"GXUpdate/"_s + entry.path);
        EXPECT_EQ(entry.size, content.size()) << entry.path.toStdString();
        EXPECT_EQ(entry.sha256, QCryptographicHash::hash(content, QCryptographicHash::Sha256));
        // The files on disk have not changed since the manifest was built, so each must pass the
        // check.
        EXPECT_EQ(outcome([&] { verified.check(entry.path, update(entry.path)); }), u"ok"_s);
    }
    // The length of "every sign a name may carry" in bytes.
    EXPECT_EQ(verified.entry(u"Help/Index_2-a+b.htm"_s).value().size, 27);
    EXPECT_FALSE(verified.entry(u"ReadMe.txt"_s).has_value());
    EXPECT_FALSE(verified.entry(u".hidden"_s).has_value());

    // The key as the settings hold it may carry blanks around it; the last line end may be missing.
    EXPECT_EQ(UpdateManifest::verified(text.chopped(1), u" "_s + makerPublicKey() + u"\n"_s).entries().size(), 4);
}

// Both ends of the allowed range survive the trip through build() and verified(). The upper one is
// the largest value of a signed 32-bit integer, written out as a number so that a change of
// maxRelease is noticed. The values just below the range are refused at signing.
TEST_F(UpdateManifestTest, ReleasesRunFromOneToTheLargestTheStoreHolds)
{
    EXPECT_EQ(
        UpdateManifest::verified(UpdateManifest::build(update(), makerKeys().secretKey, 1), makerPublicKey()).release(),
        1);
    EXPECT_EQ(UpdateManifest::verified(
                  UpdateManifest::build(update(), makerKeys().secretKey, UpdateManifest::maxRelease), makerPublicKey())
                  .release(),
        2147483647);
    for (const qint32 release : { 0, -1 }) {
        EXPECT_EQ(outcome([&] { UpdateManifest::build(update(), makerKeys().secretKey, release); }),
            u"Номер выпуска должен быть целым числом от 1 до 2147483647."_s);
    }
}

// matches() answers a question about a local file and returns false where check() would throw: for
// other content, a missing file, a folder and a pipe.
TEST_F(UpdateManifestTest, ALocalFileMatchesAnEntryByDigestNotBySize)
{
    const UpdateManifest verified = UpdateManifest::verified(manifest(), makerPublicKey());
    const UpdateManifest::Entry grumbex = verified.entry(u"Grumbex"_s).value();
    m_folder.writeBytes(u"program/Grumbex"_s, "main program 2.0");
    EXPECT_TRUE(UpdateManifest::matches(grumbex, m_folder.path(u"program/Grumbex"_s)));
    // One byte changed, the size the same.
    m_folder.writeBytes(u"program/Grumbex"_s, "main program 2.1");
    EXPECT_FALSE(UpdateManifest::matches(grumbex, m_folder.path(u"program/Grumbex"_s)));
    EXPECT_FALSE(UpdateManifest::matches(grumbex, m_folder.path(u"program/Missing"_s)));
    EXPECT_FALSE(UpdateManifest::matches(grumbex, m_folder.path(u"program"_s)));
    // Opening a pipe for reading blocks while nobody writes to it, so matches() has to recognise
    // that this is not a regular file first; otherwise the test would hang here instead of
    // failing.
    ASSERT_EQ(mkfifo(QFile::encodeName(m_folder.path(u"program/pipe"_s)).constData(), 0600), 0);
    EXPECT_FALSE(UpdateManifest::matches(grumbex, m_folder.path(u"program/pipe"_s)));
}

// One way to spoil a verification. The change receives the good manifest and returns the text to
// verify; cases that need a text of their own ignore what they are given.
struct ManifestCase
{
    const char *name;
    std::function<QByteArray(const QByteArray &manifest)> change;
    // A function and not a string, so that the shared key pair is generated when the case runs and
    // not while the table is being built.
    std::function<QString()> key;
    QString expected;
};

void PrintTo(const ManifestCase &c, std::ostream *out)
{
    *out << c.name;
}

// For the cases where the key alone is at fault.
QByteArray unchanged(const QByteArray &manifest)
{
    return manifest;
}

// Replaces each occurrence. If the text sought is absent, the manifest stays valid, verification
// ends with "ok" and the case fails, so a change of the sample files cannot silently empty a case.
QByteArray replaced(QByteArray manifest, const QByteArray &before, const QByteArray &after)
{
    return manifest.replace(before, after);
}

QByteArray withoutSignature(const QByteArray &manifest)
{
    // Cuts exactly before the word, leaving the complete body with its line end. The manifest must
    // contain "signature ", because a search result of -1 is not a valid length for first().
    return manifest.first(manifest.indexOf("signature "));
}

const QByteArray header = "grumbex-update-manifest 2\nrelease 1\n";

class UpdateManifestRefusal : public UpdateManifestTest, public testing::WithParamInterface<ManifestCase>
{
};

TEST_P(UpdateManifestRefusal, EndsWithItsMessage)
{
    const ManifestCase &c = GetParam();
    const QByteArray text = c.change(manifest());
    EXPECT_EQ(outcome([&] { UpdateManifest::verified(text, c.key()); }), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateManifestRefusal,
    testing::Values(ManifestCase { "NoKey", unchanged, [] { return QString(); }, noKey },
        ManifestCase { "BlankKey", unchanged, [] { return u" \n"_s; }, noKey },
        ManifestCase { "ShortKey", unchanged, [] { return base64(makerKeys().publicKey.chopped(1)); }, badKey },
        ManifestCase { "SecretKeyForPublicKey", unchanged, [] { return base64(makerKeys().secretKey); }, badKey },
        ManifestCase { "NotBase64Key", unchanged, [] { return u"это не ключ"_s; }, badKey },
        ManifestCase { "MissingSignature", withoutSignature, makerPublicKey, notSigned },
        ManifestCase { "AnotherKeysSignature",
            [](const QByteArray &manifest) {
                // The body stays the same and is signed again with a fresh pair, so the text is
                // well formed and the signature is genuine, but not by the key used to verify.
                const QByteArray other = UpdateKeys::generate().secretKey;
                // The position of the word is also the length of the signed body, and is passed to
                // the signing call as such.
                const qsizetype start = manifest.indexOf("signature ");
                QByteArray signature(crypto_sign_BYTES, '\0');
                crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                    reinterpret_cast<const unsigned char *>(manifest.constData()), quint64(start),
                    reinterpret_cast<const unsigned char *>(other.constData()));
                return manifest.first(start) + "signature " + signature.toBase64() + '\n';
            },
            makerPublicKey, badSignature },
        ManifestCase { "TamperedLine",
            [](const QByteArray &manifest) { return replaced(manifest, " Grumbex\n", " Grumbez\n"); }, makerPublicKey,
            badSignature },
        ManifestCase { "TamperedSize", [](const QByteArray &manifest) { return replaced(manifest, "\n16 ", "\n17 "); },
            makerPublicKey, badSignature },
        ManifestCase { "TamperedSignature",
            [](const QByteArray &manifest) {
                QByteArray changed = manifest;
                // "signature " has 10 characters, so this is the third character of the base64
                // text, well inside the signature and away from its padding.
                const qsizetype at = manifest.indexOf("signature ") + 12;
                // Swapping to 'A', or to 'B' when 'A' is already there, always alters the decoded
                // bytes and keeps the text valid base64. The failure is thus a wrong signature and
                // not an undecodable one.
                changed[at] = changed[at] == 'A' ? 'B' : 'A';
                return changed;
            },
            makerPublicKey, badSignature },
        ManifestCase { "ShortSignature",
            [](const QByteArray &manifest) { return manifest.first(manifest.indexOf("signature ") + 20) + '\n'; },
            makerPublicKey, badSignature },
        ManifestCase { "TamperedRelease",
            [](const QByteArray &manifest) { return replaced(manifest, "\nrelease 7\n", "\nrelease 8\n"); },
            makerPublicKey, badSignature },
        ManifestCase { "OtherHeader",
            [](const QByteArray &manifest) { return replaced(manifest, "manifest 2\n", "manifest 3\n"); },
            makerPublicKey, malformed(1) },
        // The manifest of the first format, which had no release.
        ManifestCase { "SignedFirstFormat",
            [](const QByteArray &) { return signedText("grumbex-update-manifest 1\n" + line("a", "A")); },
            makerPublicKey, malformed(1) },
        ManifestCase { "SignedWithoutRelease",
            [](const QByteArray &) { return signedText("grumbex-update-manifest 2\n" + line("a", "A")); },
            makerPublicKey, malformed(2) },
        ManifestCase { "SignedWithoutAnything",
            [](const QByteArray &) { return signedText("grumbex-update-manifest 2\n"); }, makerPublicKey,
            malformed(2) },
        ManifestCase { "SignedReleaseZero",
            [](const QByteArray &) { return signedText("grumbex-update-manifest 2\nrelease 0\n"); }, makerPublicKey,
            malformed(2) },
        ManifestCase { "SignedReleaseWithLeadingZero",
            [](const QByteArray &) { return signedText("grumbex-update-manifest 2\nrelease 07\n"); }, makerPublicKey,
            malformed(2) },
        ManifestCase { "SignedReleaseBeyondTheStore",
            [](const QByteArray &) { return signedText("grumbex-update-manifest 2\nrelease 2147483648\n"); },
            makerPublicKey, malformed(2) },
        ManifestCase { "SignedReleaseTwice", [](const QByteArray &) { return signedText(header + "release 2\n"); },
            makerPublicKey, malformed(3) },
        ManifestCase { "TextAfterSignature", [](const QByteArray &manifest) { return manifest + "more\n"; },
            makerPublicKey, malformed(8) },
        ManifestCase { "SignedLineWithoutDigest",
            [](const QByteArray &) { return signedText(header + line("a", "A") + "1 Grumbex\n"); }, makerPublicKey,
            malformed(4) },
        ManifestCase { "SignedUpperCaseDigest",
            [](const QByteArray &) { return signedText(header + line("a", "A").toUpper()); }, makerPublicKey,
            malformed(3) },
        ManifestCase { "SignedPathOutOfTheFolder",
            [](const QByteArray &) { return signedText(header + line("a", "../Grumbex")); }, makerPublicKey,
            malformed(3) },
        ManifestCase { "SignedPathTooDeep",
            [](const QByteArray &) { return signedText(header + line("a", "Help/Deep/inner.bin")); }, makerPublicKey,
            malformed(3) },
        ManifestCase { "SignedDuplicatePath",
            [](const QByteArray &) { return signedText(header + line("a", "A") + line("b", "A")); }, makerPublicKey,
            malformed(4) },
        ManifestCase { "SignedEmptyLine", [](const QByteArray &) { return signedText(header + "\n" + line("a", "A")); },
            makerPublicKey, malformed(3) },
        ManifestCase { "SignedCrLf",
            [](const QByteArray &) { return signedText(header + line("a", "A").replace('\n', "\r\n")); },
            makerPublicKey, malformed(3) }),
    [](const testing::TestParamInfo<ManifestCase> &row) { return std::string(row.param.name); });

// One way in which a file on disk can disagree with a verified manifest, or be absent from it.
struct CheckCase
{
    const char *name;
    QString path;
    // Runs after the manifest has been built and verified; it is empty where the path asked for is
    // the fault.
    std::function<void(const TestFolder &folder)> change;
    QString expected; // %1: the downloaded file
};

void PrintTo(const CheckCase &c, std::ostream *out)
{
    *out << c.name;
}

class UpdateFileRefusal : public UpdateManifestTest, public testing::WithParamInterface<CheckCase>
{
};

TEST_P(UpdateFileRefusal, NamesTheFile)
{
    const CheckCase &c = GetParam();
    // The manifest must be made before the change. Built afterwards, it would describe the altered
    // file, and check() would find nothing to refuse.
    const UpdateManifest verified = UpdateManifest::verified(manifest(), makerPublicKey());
    c.change(m_folder);
    // Only the unreadable file is reported by its full path, put in for "%1"; the other messages
    // name the path as the manifest writes it and pass through replace() untouched.
    EXPECT_EQ(
        outcome([&] { verified.check(c.path, update(c.path)); }), QString(c.expected).replace(u"%1"_s, update(c.path)));
}

// A difference in size is reported with both numbers: "<p>newer</p>" has 12 bytes against 10
// signed. "main program 2.1" keeps the 16 bytes of the signed text, so only the digest can tell
// them apart. Paths are compared with their letter case, so "grumbex" is not listed. The missing
// file is Swaptail, whose signed size is 0: its absence must not pass for an empty file.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateFileRefusal,
    testing::Values(CheckCase { "TamperedByte", u"Grumbex"_s,
                        [](const TestFolder &folder) { folder.writeBytes(u"GXUpdate/Grumbex"_s, "main program 2.1"); },
                        u"Содержимое файла обновления «Grumbex» не совпадает с подписанным манифестом (SHA-256)."_s },
        CheckCase { "LongerFile", u"Help/Changes.htm"_s,
            [](const TestFolder &folder) { folder.writeBytes(u"GXUpdate/Help/Changes.htm"_s, "<p>newer</p>"); },
            u"Размер файла обновления «Help/Changes.htm» не совпадает с подписанным манифестом: 12 байт вместо 10."_s },
        CheckCase { "EmptiedFile", u"Grumbex"_s,
            [](const TestFolder &folder) { folder.writeBytes(u"GXUpdate/Grumbex"_s, ""); },
            u"Размер файла обновления «Grumbex» не совпадает с подписанным манифестом: 0 байт вместо 16."_s },
        CheckCase { "NotListed", u"ReadMe.txt"_s, [](const TestFolder &) {},
            u"Файла обновления «ReadMe.txt» нет в подписанном манифесте."_s },
        CheckCase { "OtherLetterCase", u"grumbex"_s, [](const TestFolder &) {},
            u"Файла обновления «grumbex» нет в подписанном манифесте."_s },
        CheckCase { "MissingDownload", u"Swaptail"_s,
            [](const TestFolder &folder) { QFile::remove(folder.path(u"GXUpdate/Swaptail"_s)); },
            u"Не удаётся прочитать файл обновления «%1»."_s }),
    [](const testing::TestParamInfo<CheckCase> &row) { return std::string(row.param.name); });

// Each refusal is provoked alone, so the order of the steps matters: whatever one step leaves in
// the folder would be met by the next build.
TEST_F(UpdateManifestTest, BuildRefusesWhatAManifestCannotHold)
{
    // A public key has 32 bytes, a signing key 64, so the wrong half of the pair is recognised by
    // its length.
    EXPECT_EQ(outcome([&] { UpdateManifest::build(update(), makerKeys().publicKey, 1); }),
        u"Ключ подписи должен быть секретным ключом Ed25519 из 64 байт."_s);
    EXPECT_EQ(outcome([&] { UpdateManifest::build(update(u"Missing"_s), makerKeys().secretKey, 1); }),
        u"Не удаётся прочитать папку обновления «%1»."_s.arg(update(u"Missing"_s)));

    ASSERT_EQ(mkfifo(QFile::encodeName(update(u"Help/pipe"_s)).constData(), 0600), 0);
    EXPECT_EQ(outcome([&] { manifest(); }), u"«%1» в папке обновления не обычный файл."_s.arg(update(u"Help/pipe"_s)));
    // Without this removal the next build could stop at the pipe again instead of at the name with
    // a line end.
    QFile::remove(update(u"Help/pipe"_s));

    // The manifest holds one file per line, so a name with a line end would split its entry in
    // two.
    m_folder.writeBytes(u"GXUpdate/two\nlines"_s, "x");
    EXPECT_EQ(outcome([&] { manifest(); }),
        u"Имя файла обновления «%1» содержит перевод строки и не может войти в манифест."_s.arg(
            update(u"two\nlines"_s)));

    // The size, the 32-byte digest, the release and the key are all acceptable, which leaves the
    // path as the reason. It shows that sign() examines the paths of entries handed to it
    // directly, without a folder having been read.
    const UpdateManifest::Entry outside { u"../Grumbex"_s, 1, QByteArray(32, '\0') };
    EXPECT_EQ(outcome([&] { UpdateManifest::sign({ outside }, 1, makerKeys().secretKey); }),
        u"Путь «../Grumbex» не может войти в манифест обновления."_s);
}

} // namespace
