/*
 * Checks how UpdateFolder sorts the contents of a maker's folder into files to deliver, entries
 * skipped with a reason, and entries that make the constructor throw. Each test lays out real
 * files and links under "GXUpdate" in a temporary folder, then builds an UpdateFolder from that
 * path. Refusals are table-driven: a case's function adds the offending entry to an otherwise good
 * folder, and the whole message is compared. The last test asks the name rule directly, without
 * touching the disk.
 */
#include "sync/UpdateFolder.h"
#include "QtPrinters.h"
#include "TestFolder.h"
#include "platform/GrumbexError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// "ok", or the text of the error that the operation ended with.
QString outcome(const std::function<void()> &operation)
{
    // Only GrumbexError becomes text. Another kind of exception passes through and fails the test
    // by itself.
    try {
        operation();
        return u"ok"_s;
    } catch (const GrumbexError &error) {
        return error.text();
    }
}

QStringList pathsOf(const UpdateFolder &folder)
{
    QStringList paths;
    for (const UpdateManifest::Entry &entry : folder.entries())
        paths.append(entry.path);
    return paths;
}

// A maker's update folder holding what every update holds, and what a case adds to it.
class UpdateFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.writeBytes(u"GXUpdate/Grumbex"_s, "main program");
        m_folder.writeBytes(u"GXUpdate/Help/Grumbex.chm"_s, "help");
    }

    // Without a name this is the folder with its closing "/".
    QString update(const QString &name = {}) const { return m_folder.path(u"GXUpdate/"_s + name); }

    TestFolder m_folder;
};

// Entries and skipped files come out in a fixed order: the top level first, then the sub-folder,
// each by character code, so "Old" precedes "notes.TXT". A skipped folder gets one line for itself
// and none for its contents, as ".git" shows. Manifest.txt appears in neither list.
TEST_F(UpdateFolderTest, PassesOverHiddenBackupAndTextFilesAndDeeperFoldersWithALineEach)
{
    for (const QString &name : { u".hidden"_s, u"Grumbex~"_s, u"Grumbex.bak"_s, u"Help/page.htm.orig"_s,
             u"Help/.page.htm.swp"_s, u"Help/page.TMP"_s, u"ReadMe.txt"_s, u"Help/notes.TXT"_s, u"Help/Old/page.htm"_s,
             u".git/config"_s, u"Manifest.txt"_s })
        m_folder.writeBytes(u"GXUpdate/"_s + name, "x");
    // A link that stays inside the folder is followed.
    ASSERT_TRUE(QFile::link(u"Help/Grumbex.chm"_s, update(u"Grumbex.chm"_s)));

    const UpdateFolder folder(update());
    EXPECT_EQ(pathsOf(folder), (QStringList { u"Grumbex"_s, u"Grumbex.chm"_s, u"Help/Grumbex.chm"_s }));
    // Entry 1 is the link "Grumbex.chm"; its size is that of the target's content, "help", so 4
    // bytes and not the length of the link text.
    EXPECT_EQ(folder.entries()[1].size, 4);
    QStringList skipped;
    for (const UpdateFolder::Skipped &entry : folder.skipped())
        skipped.append(entry.path + u": "_s + entry.reason);
    EXPECT_EQ(skipped,
        (QStringList { u".git: скрытая папка"_s, u".hidden: скрытый файл"_s, u"Grumbex.bak: резервная копия"_s,
            u"Grumbex~: резервная копия"_s, u"ReadMe.txt: файлы .txt обновление не берёт"_s,
            u"Help/.page.htm.swp: скрытый файл"_s,
            u"Help/Old: папка внутри папки: обновление берёт папки только одного уровня"_s,
            u"Help/notes.TXT: файлы .txt обновление не берёт"_s, u"Help/page.TMP: резервная копия"_s,
            u"Help/page.htm.orig: резервная копия"_s }));
}

// What the signing tool refuses, and the reason it gives.
struct RefusalCase
{
    const char *name;
    std::function<void(const TestFolder &folder)> add;
    QString refused; // the entry named, relative to GXUpdate
    QString reason; // %1: the folder of the test, with its "/"
};

// GoogleTest finds this overload by argument type and shows the case's name in its output; without
// it the structure would be printed as raw bytes.
void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << c.name;
}

class UpdateFolderRefusal : public UpdateFolderTest, public testing::WithParamInterface<RefusalCase>
{
};

// An entry of the update folder.
std::function<void(const TestFolder &)> adding(const QString &name)
{
    // The name is captured by value, because the function is kept in the case table and runs long
    // after this call has returned.
    return [name](const TestFolder &folder) { folder.writeBytes(u"GXUpdate/"_s + name, "x"); };
}

// A file outside the update folder, and a link to it (or to what else `target` names) inside.
std::function<void(const TestFolder &)> linking(const QString &target, const QString &name)
{
    // Both outside files are written in each link case, so that a link to either has a real target
    // and is refused for where it leads, not for being broken.
    return [target, name](const TestFolder &folder) {
        folder.writeBytes(u"secret"_s, "the maker's own");
        folder.writeBytes(u"keys/update.key"_s, "the maker's key");
        const QString path = folder.path(u"GXUpdate/"_s + name);
        QDir().mkpath(QFileInfo(path).path());
        // A target with "%1" becomes absolute; one without it stays relative to the link's own
        // folder. From "GXUpdate/Help", "../../secret" climbs two levels and reaches "secret"
        // beside GXUpdate. A failed assertion leaves only this lambda, and the test body goes on.
        ASSERT_TRUE(QFile::link(QString(target).replace(u"%1"_s, folder.path()), path));
    };
}

const QString blank = u"в имени пробел, а список файлов FTP-сервера отдаёт из такого имени только последнее слово"_s;

// The caller passes the sign already dressed for the message: a printable one in «», a control
// character as its code, such as U+0009.
QString character(const QString &shown)
{
    return u"в имени знак %1, а без искажений через список файлов FTP-сервера проходят только латинские буквы, "
           "цифры и знаки . _ - +"_s.arg(shown);
}

TEST_P(UpdateFolderRefusal, NamesTheEntryAndTheReason)
{
    const RefusalCase &c = GetParam();
    c.add(m_folder);
    // replace() leaves a reason without "%1" as it is, so one line serves the cases with and
    // without a path.
    const QString reason = QString(c.reason).replace(u"%1"_s, m_folder.path());
    // The refusal has to come from the constructor itself; if it accepted the folder, outcome()
    // would give "ok" and the comparison would fail.
    EXPECT_EQ(outcome([&] { UpdateFolder folder(update()); }),
        u"«%1» не может войти в обновление: %2."_s.arg(update(c.refused), reason));
}

// The entry named is not always the file added. A blank in "New Help" is reported for the folder,
// and when two names differ only by letter case the later one by character code is named:
// "GRUMBEX.chm" sorts before "Grumbex.chm", so the latter is refused. For a name with several
// unsuitable signs, such as "Справка.htm", the message shows the first. The letter-case cases need
// a file system that keeps such names apart.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateFolderRefusal,
    testing::Values(RefusalCase { "BlankInAFileName", adding(u"Help/new page.htm"_s), u"Help/new page.htm"_s, blank },
        RefusalCase { "BlankInAFolderName", adding(u"New Help/a.htm"_s), u"New Help"_s, blank },
        RefusalCase { "CyrillicName", adding(u"Справка.htm"_s), u"Справка.htm"_s, character(u"«С»"_s) },
        RefusalCase { "DriveLetter", adding(u"C:drive"_s), u"C:drive"_s, character(u"«:»"_s) },
        RefusalCase { "Backslash", adding(u"back\\slash"_s), u"back\\slash"_s, character(u"«\\»"_s) },
        RefusalCase { "Tab", adding(u"Help/a\tb.htm"_s), u"Help/a\tb.htm"_s, character(u"U+0009"_s) },
        RefusalCase { "LetterCaseClash", adding(u"Help/GRUMBEX.chm"_s), u"Help/Grumbex.chm"_s,
            u"«Help/GRUMBEX.chm» и «Help/Grumbex.chm» различаются только регистром букв, а папка программы их не "
            "различает"_s },
        RefusalCase { "FolderAndFileApartFromCase", adding(u"help"_s), u"help"_s,
            u"«Help» и «help» различаются только регистром букв, а папка программы их не различает"_s },
        RefusalCase { "LinkToAFileOutside", linking(u"%1secret"_s, u"Data.bin"_s), u"Data.bin"_s,
            u"символическая ссылка ведёт за пределы папки обновления, в «%1secret»"_s },
        RefusalCase { "LinkToAFolderOutside", linking(u"%1keys"_s, u"Keys"_s), u"Keys"_s,
            u"символическая ссылка ведёт за пределы папки обновления, в «%1keys»"_s },
        RefusalCase { "RelativeLinkUpAndOut", linking(u"../../secret"_s, u"Help/page.htm"_s), u"Help/page.htm"_s,
            u"символическая ссылка ведёт за пределы папки обновления, в «%1secret»"_s },
        RefusalCase { "LinkToNowhere", linking(u"Missing.bin"_s, u"Data.bin"_s), u"Data.bin"_s,
            u"символическая ссылка «Data.bin» никуда не ведёт"_s }),
    [](const testing::TestParamInfo<RefusalCase> &row) { return std::string(row.param.name); });

// undeliverable() gives nullopt for a name that may be delivered and a value otherwise. Letters
// outside ASCII fail even when they are Latin, as "ñ.htm" does.
TEST(UpdateFolderNames, OnlyWhatEveryListingCarriesIsDeliverable)
{
    for (const QString &name : { u"Grumbex"_s, u"E-mail.avi"_s, u"Index_2+b.htm"_s, u"DOG.ani"_s, u"1"_s })
        EXPECT_EQ(UpdateFolder::undeliverable(name), std::nullopt) << name.toStdString();
    for (const QString &name :
        { u"new page.htm"_s, u"Справка.htm"_s, u"a:b"_s, u"a\\b"_s, u"a*b"_s, u"a\"b"_s, u"ñ.htm"_s, u"a\nb"_s })
        EXPECT_NE(UpdateFolder::undeliverable(name), std::nullopt) << name.toStdString();
}

} // namespace
