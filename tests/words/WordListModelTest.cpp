/*
 * Checks the list model that shows the words of one class, or all lines, of a file's bytes. show
 * sets the bytes and the filter, and follow takes a LineFileEdit and moves a single row if the
 * list still matches the bytes before the edit, or else shows the file afresh. Signal spies tell
 * the two apart, which matters as a reset makes views drop their selection. The edits come from
 * LineBytes, as do the expected positions of lines.
 */
#include "words/WordListModel.h"
#include "QtPrinters.h"
#include "words/LineFile.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads the rows through index and data, as a view would, so it sees what the model presents and
// not what it stores.
QStringList words(const WordListModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.index(row).data().toString());
    return result;
}

const WordListModel::Filter nouns = WordListModel::Filter::ofClass(WordClass::MasculineNoun);
const WordListModel::Filter adverbs = WordListModel::Filter::ofClass(WordClass::Adverb);

TEST(WordListModel, ShowsTheWordsOfAClassAfterTheDisplayName)
{
    WordListModel model;
    // The first line carries a noun's code and would show up if the filter did not skip it as the
    // display name. The lone "11" gives a row with an empty word, while the empty line has no
    // class and gives none.
    const QByteArray bytes = LineFile::join(
        { u"11Имя"_s, u"11хрюк"_s, u"3мрачно"_s, u""_s, u"11"_s, u"31abc"_s, u"12жопа"_s, u"11 с блеском "_s });
    model.show(bytes, nouns);
    EXPECT_EQ(words(model), (QStringList { u"хрюк"_s, u""_s, u" с блеском "_s }));
    model.show(bytes, adverbs);
    EXPECT_EQ(words(model), (QStringList { u"мрачно"_s, u"1abc"_s }));
    // With allLines the first line is a row too, and so is the empty line between the two CRs. The
    // text ends at the NUL, so "d" is left out.
    model.show(QByteArray("a\nb\r\rc\0d\r\n", 10), WordListModel::Filter::allLines());
    EXPECT_EQ(words(model), (QStringList { u"a"_s, u"b"_s, u""_s, u"c"_s }));
}

TEST(WordListModel, SameBytesShownTheSameWayLeaveTheListAsItIs)
{
    WordListModel model;
    const QByteArray bytes = LineFile::join({ u"Имя"_s, u"11хрюк"_s });
    model.show(bytes, nouns);
    // Attached after the first show, so the reset that fills the list is not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Copies the bytes into a buffer of their own, so the model has to compare contents; sharing
    // the same data would not be enough to pass.
    model.show(QByteArray(bytes.constData(), bytes.size()), nouns);
    EXPECT_EQ(resets.count(), 0);
    model.show(bytes, adverbs);
    EXPECT_EQ(resets.count(), 1);
}

struct FollowCase
{
    const char *name;
    WordListModel::Filter filter;
    QStringList lines;
    // Appends the line when it is set, else removes the first line equal to `removed` (from line 1
    // for a base, without regard to case).
    std::optional<QString> appended;
    // Looked up as a whole line with its class code, and not read when `appended` is set.
    QString removed;
    // What the list does: rows inserted, rows removed, resets.
    int inserted;
    int removedRows;
    // Zero in every row of the table: an edit in place must not rebuild the list, even when it
    // concerns a word of another class.
    int resets;
};

class WordListModelFollow : public testing::TestWithParam<FollowCase>
{
};

TEST_P(WordListModelFollow, MovesOneRowAndShowsWhatTheFileNowHolds)
{
    const FollowCase &c = GetParam();
    WordListModel model;
    // Watches the model from before the first show and aborts the run if its signals and row
    // counts disagree, which comparing the words at the end would miss.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const LineBytes file(LineFile::join(c.lines));
    model.show(file.bytes(), c.filter);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    LineFileEdit edit;
    if (c.appended) {
        edit = file.appending(*c.appended);
    } else {
        const std::optional<LineBytes::Line> line = file.find(c.removed, c.filter.fromSecondLine ? 1 : 0);
        ASSERT_TRUE(line);
        edit = file.removing(*line);
    }
    model.follow(edit, c.filter);

    EXPECT_EQ(inserted.count(), c.inserted);
    EXPECT_EQ(removed.count(), c.removedRows);
    EXPECT_EQ(resets.count(), c.resets);
    // A new model that reads the resulting bytes from scratch is the standard: following the edit
    // has to end with the same rows.
    WordListModel fresh;
    fresh.show(edit.after, c.filter);
    EXPECT_EQ(words(model), words(fresh));
}

const QStringList base = { u"Имя"_s, u"11Хрюк"_s, u"3мрачно"_s, u"11хрюк"_s, u"11скунс"_s };

INSTANTIATE_TEST_SUITE_P(Cases, WordListModelFollow,
    testing::Values(FollowCase { "AppendedWordOfTheClass", nouns, base, u"11новый"_s, {}, 1, 0, 0 },
        FollowCase { "AppendedWordOfAnotherClass", adverbs, base, u"11новый"_s, {}, 0, 0, 0 },
        FollowCase { "RemovedFirstOfTwoEqualWords", nouns, base, std::nullopt, u"11хрюк"_s, 0, 1, 0 },
        FollowCase { "RemovedLastWord", nouns, base, std::nullopt, u"11скунс"_s, 0, 1, 0 },
        FollowCase { "RemovedWordOfAnotherClass", nouns, base, std::nullopt, u"3мрачно"_s, 0, 0, 0 },
        FollowCase {
            "UnusedWordAdded", WordListModel::Filter::allLines(), { u"дармоед"_s }, u"мертвец"_s, {}, 1, 0, 0 },
        FollowCase { "FirstUnusedWordAdded", WordListModel::Filter::allLines(), {}, u"мертвец"_s, {}, 1, 0, 0 },
        FollowCase { "FirstUnusedWordRemoved", WordListModel::Filter::allLines(), { u"а"_s, u"б"_s }, std::nullopt,
            u"А"_s, 0, 1, 0 }),
    [](const testing::TestParamInfo<FollowCase> &row) { return std::string(row.param.name); });

TEST(WordListModel, ShowsAfreshWhenTheFileWasNotWhatItShowed)
{
    WordListModel model;
    const LineBytes file(LineFile::join({ u"Имя"_s, u"11a"_s }));
    model.show(file.bytes(), nouns);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // Another program added a line before the command read the file.
    const LineBytes changed(LineFile::join({ u"Имя"_s, u"11a"_s, u"11b"_s }));
    // The edit's `before` has a line the model has not seen. Inserting one row would show "a" and
    // "c" and lose "b", so a reset is expected.
    model.follow(changed.appending(u"11c"_s), nouns);
    EXPECT_EQ(words(model), (QStringList { u"a"_s, u"b"_s, u"c"_s }));
    EXPECT_EQ(resets.count(), 1);

    // Line ends of another kind: every line moved when the file was written.
    model.follow(LineBytes("Имя\n11a\n").appending(u"11d"_s), nouns);
    EXPECT_EQ(words(model), (QStringList { u"a"_s, u"d"_s }));
    EXPECT_EQ(resets.count(), 2);

    // Nothing written, but the list showed another class.
    const LineBytes same(LineFile::join({ u"Имя"_s, u"11a"_s, u"3b"_s }));
    model.show(same.bytes(), nouns);
    // Before and after are equal and there is no place of change, so the filter alone has to make
    // the list change from "a" to "b".
    model.follow(LineFileEdit { LineFileEdit::Kind::Unchanged, same.bytes(), same.bytes(), -1, 0 }, adverbs);
    EXPECT_EQ(words(model), QStringList { u"b"_s });
    // Counts over the whole test: each of the three calls of follow went without inserting a row.
    EXPECT_EQ(inserted.count(), 0);
}

} // namespace
