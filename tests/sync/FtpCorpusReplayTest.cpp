/*
 * Runs the stored corpus files through the reply parser and the listing parser and checks
 * properties that must hold for whatever bytes come in, not exact results. Each test asks for the
 * sorted files of one kind, reads each whole and names its path in a failed check. Replies are
 * consumed one after another from the same buffer, while a listing is parsed in one go.
 */
#include "QtPrinters.h"
#include "sync/FtpDialogue.h"
#include "sync/FtpListing.h"
#include "sync/FtpReplyParser.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sorted because QDirIterator promises no order. A missing folder gives an empty list, which the
// tests assert against so that they cannot pass without input.
QStringList corpusFiles(const QString &kind)
{
    QStringList files;
    QDirIterator it(QStringLiteral(GRUMBEX_FTP_CORPUS) + u'/' + kind, QDir::Files);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The inputs the fuzzers found interesting, read by the parsers as the program builds them: reply
// after reply until one is incomplete or wrong, each complete one holding together.
TEST(FtpCorpusReplay, Replies)
{
    const QStringList files = corpusFiles(u"reply"_s);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &path : files) {
        const QByteArray bytes = bytesOf(path);
        const std::string what = path.toStdString();
        qsizetype pos = 0;
        for (;;) {
            // After the last reply pos equals the buffer's size; sliced() allows that and hands
            // the parser an empty view.
            const FtpReplyParser::Result result = FtpReplyParser::parse(QByteArrayView(bytes).sliced(pos));
            if (result.status == FtpReplyParser::Status::Error) {
                EXPECT_FALSE(result.error.isEmpty()) << what;
            }
            if (result.status != FtpReplyParser::Status::Complete)
                break;
            // A complete reply of size 0 would leave pos where it is and the loop would never end,
            // so this has to be an ASSERT.
            ASSERT_GT(result.size, 0) << what;
            EXPECT_TRUE(result.reply.code >= 100 && result.reply.code <= 599) << what;
            EXPECT_FALSE(result.reply.lines.isEmpty()) << what;
            EXPECT_GE(FtpDialogue::announcedBytes(result.reply), 0) << what;
            pos += result.size;
        }
    }
}

TEST(FtpCorpusReplay, Listings)
{
    const QStringList files = corpusFiles(u"listing"_s);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &path : files) {
        const FtpListing listing = FtpListing::parseUnix(bytesOf(path));
        const std::string what = path.toStdString();
        ASSERT_EQ(listing.sizes.size(), listing.count()) << what;
        ASSERT_EQ(listing.attributes.size(), listing.count()) << what;
        for (qsizetype i = 0; i < listing.count(); ++i) {
            EXPECT_FALSE(listing.names[i].isEmpty()) << what;
            EXPECT_FALSE(listing.names[i].contains(u' ')) << what;
            // Asks only that the name is found, not that it is found at i, so a listing that
            // repeats a name still passes.
            EXPECT_GE(listing.indexOf(listing.names[i]), 0) << what;
        }
    }
}
