/*
 * Drives the word editor the way a user would, by pressing its tool buttons, and checks the rows
 * in its list, the files left on disk and the boxes it showed. A test first makes a TestFolder and
 * writes data files into it, then builds the editor, since the editor reads the folder while it is
 * being set up. Answers to boxes have to be queued before the click that opens the box, because
 * the whole command runs inside that click. Afterwards Dialogs::takeShown() hands over the boxes
 * shown since it was last called, in order, input boxes included.
 */
#include "Controls.h"
#include "TestFolder.h"
#include "app/DefaultDataFiles.h"
#include "app/TForm1.h"
#include "platform/FileLock.h"
#include "platform/FileStamp.h"
#include "platform/gui/Dialogs.h"
#include "words/BaseCatalogue.h"
#include "words/LineFile.h"
#include "words/gui/EditorArea.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

// An answer to the input box given while another copy of the program is at work: while the box is
// open, a line is added to a file; then the user's text is the answer.
struct MeanwhileAnswer
{
    QString path;
    // Appended byte for byte, so it has to be in the file's encoding already and carry its own
    // line end; LineFile::join supplies both.
    QByteArray added;
    QString text;
};
// Lets a QVariant carry the struct into the queue of answers. The macro has to stand outside any
// namespace and after the complete type.
Q_DECLARE_METATYPE(MeanwhileAnswer)

namespace {

// The editor's area alone, with what the main window gives it at start-up: the default data files in
// the test's program folder, the catalogue of their bases, the first base chosen; at its size in the
// window.
struct EditorAlone
{
    // Needs the test's folder in place. Files the test wrote beforehand are kept, as a default
    // file is installed just where one is missing; this is how a test puts its own BD/1.txt in
    // place of the default.
    EditorAlone()
    {
        for (const DefaultDataFile &file : DefaultDataFiles::table())
            DefaultDataFiles::installIfMissing(file);
        // After the installation, or a default base that was just installed would not be in the
        // catalogue.
        catalogue.UpdateListBD();
        area.resize(489, 396);
        if (catalogue.count() > 0)
            area.setCurrentBase(catalogue.name(0));
    }

    // Declared before the area, which holds a pointer to it: members are built in this order and
    // destroyed in reverse, so the catalogue outlives the area.
    BaseCatalogue catalogue;
    EditorArea area { &catalogue };
};

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a test with a _data slot
// runs once for each row. init() and cleanup() surround each such run. The static helpers stand
// above the slots section so that they are not taken for tests.
class EditorTest : public QObject
{
    Q_OBJECT

    static QStringList shownWords(const QWidget &area)
    {
        // Reads the model and not the view, so rows scrolled out of sight count as well.
        const QAbstractItemModel *model = child<QListView>(area, u"ListBox1"_s)->model();
        QStringList words;
        for (int row = 0; row < model->rowCount(); ++row)
            words.append(model->index(row, 0).data().toString());
        return words;
    }

    static void select(const QWidget &area, int row)
    {
        auto *list = child<QListView>(area, u"ListBox1"_s);
        // ClearAndSelect leaves this row as the whole selection. The current index is not moved,
        // so a command tested through this helper has to go by the selection.
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    }

    // The command has finished, boxes included, when this returns. A click on a disabled button
    // does nothing at all, so a test that expects no change should be sure that the button is
    // enabled.
    static void click(const QWidget &area, const QString &button) { child<QToolButton>(area, button)->click(); }

    // The names of the catalogue of bases that every area shows, and their checks.
    static QStringList catalogueNames(const BaseCatalogue &catalogue, QList<Qt::CheckState> *checks = nullptr)
    {
        QStringList names;
        for (int row = 0; row < catalogue.rowCount(); ++row) {
            // Both lists are filled in row order, so the n-th check belongs to the n-th name. The
            // checks are appended to what the caller's list holds already, so pass an empty one.
            names.append(catalogue.index(row, 0).data().toString());
            if (checks)
                checks->append(catalogue.index(row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>());
        }
        return names;
    }

    static QStringList texts(const QList<Dialogs::Shown> &shown)
    {
        QStringList result;
        for (const Dialogs::Shown &box : shown)
            result.append(box.text);
        return result;
    }

    // Answers the next input box with the text after the line has been added to the file.
    static void answerAfterAnotherAdds(const QString &path, const QByteArray &line, const QString &text)
    {
        // The variant keeps the struct and not a string. The line is added when the variant is
        // turned into the text of the answer, which happens while the box is open, and not here.
        Dialogs::queueAnswer(QVariant::fromValue(MeanwhileAnswer { path, line, text }));
    }

private slots:
    // Runs once, before the tests, which suits the converter: Qt refuses a second registration for
    // the same pair of types.
    void initTestCase()
    {
        // The conversion has a side effect: every time such an answer is turned into a QString the
        // line is appended again, so the answer must be converted just once. The file is closed as
        // the lambda ends, so the line is on disk before the command goes on with the text.
        QMetaType::registerConverter<MeanwhileAnswer, QString>([](const MeanwhileAnswer &answer) {
            QFile file(answer.path);
            // A failed check cannot end the test from inside a conversion, so trouble with the
            // file aborts the program. Going on would test the command without the change it is
            // meant to meet.
            if (!file.open(QIODevice::Append) || file.write(answer.added) != answer.added.size())
                qFatal("cannot add to %s", qPrintable(answer.path));
            return answer.text;
        });
    }

    // In test mode a box takes the next queued answer and is recorded, with no user needed. An
    // input box that finds no answer queued counts as cancelled, which several tests use on
    // purpose.
    void init() { Dialogs::setTestMode(true); }
    void cleanup() { Dialogs::setTestMode(false); }

    // Through the whole window: start-up puts the editor on the first base.
    void startsEmptyOnTheFirstBase()
    {
        // Nothing is written into the folder, so the window starts with the default files, whose
        // base is called Прикольные.
        TestFolder folder;
        TForm1 form;
        form.show();
        form.YuSoftLabel2Click();
        // The positions compared below mean something once the window has been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(shownWords(form).isEmpty());
        QCOMPARE(child<QToolButton>(form, u"ToolButton7"_s)->toolTip(), u"Прикольные"_s);
        QVERIFY(child<QToolButton>(form, u"ToolButton1"_s)->isChecked());
        // The order from top to bottom, which is not that of the numbers: ToolButton17 stands
        // between 10 and 12, and ToolButton16 comes last.
        const QStringList order = { u"ToolButton1"_s, u"ToolButton2"_s, u"ToolButton3"_s, u"ToolButton4"_s,
            u"ToolButton5"_s, u"ToolButton7"_s, u"ToolButton9"_s, u"ToolButton10"_s, u"ToolButton17"_s,
            u"ToolButton12"_s, u"ToolButton13"_s, u"ToolButton14"_s, u"ToolButton16"_s };
        // Starts below zero so that a first button at y = 0 passes. The comparison is strict, so
        // two buttons side by side at one height fail.
        int lastTop = -1;
        for (const QString &name : order) {
            const int top = child(form, name)->y();
            QVERIFY2(top > lastTop, qPrintable(name));
            lastTop = top;
        }
    }

    void classesShowTheirWords_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("masculine nouns") << u"ToolButton1"_s << QStringList { u"хрюк"_s, u""_s, u" с блеском "_s };
        QTest::newRow("feminine nouns") << u"ToolButton2"_s << QStringList { u"жопа"_s };
        QTest::newRow("masculine adjectives") << u"ToolButton3"_s << QStringList {};
        QTest::newRow("feminine adjectives") << u"ToolButton4"_s << QStringList { u"пухлая"_s };
        QTest::newRow("adverbs") << u"ToolButton5"_s << QStringList { u"мрачно"_s, u""_s, u"1abc"_s };
    }

    // One file holds words of every class, and each row presses the button of one class. The codes
    // at the start of a line are 11 and 12 for nouns, 21 and 22 for adjectives and the single
    // digit 3 for adverbs; the rest of the line is the word, spaces kept.
    void classesShowTheirWords()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, words);
        TestFolder folder;
        // The edge cases: the first line is the name of the base even though 11Имя looks like a
        // word; "11" and "3" are words with empty text and get a row; the empty line gets none;
        // 13x belongs to none of the five buttons; 31abc is the adverb "1abc", because the code 3
        // is one digit long.
        folder.writeLines(u"BD/1.txt"_s,
            { u"11Имя"_s, u"11хрюк"_s, u"3мрачно"_s, u"12жопа"_s, u"11"_s, u""_s, u"3"_s, u"13x"_s, u"22пухлая"_s,
                u"31abc"_s, u"11 с блеском "_s });
        EditorAlone editor;
        EditorArea &area = editor.area;
        click(area, button);
        QCOMPARE(shownWords(area), words);
        QVERIFY(child<QToolButton>(area, button)->isChecked());
        click(area, button);
        QVERIFY2(child<QToolButton>(area, button)->isChecked(), "the button that is down stays down");
    }

    void addingAWord()
    {
        TestFolder folder;
        folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11мертвец"_s });
        EditorAlone editor;
        EditorArea &area = editor.area;

        // The class shown at the start is 11. МЕРТВЕЦ differs from 11мертвец just in letter case,
        // so it counts as present, and the notice repeats the word as it was typed.
        Dialogs::queueAnswer(u"МЕРТВЕЦ"_s);
        click(area, u"ToolButton9"_s);
        QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].caption, u"Введите новое слово"_s);
        QCOMPARE(shown[0].text, u"Новое слово"_s);
        QCOMPARE(shown[1].text, u"Слово МЕРТВЕЦ уже имеется в базе данных."_s);
        QCOMPARE(folder.readLines(u"BD/1.txt"_s), (QStringList { u"Прикольные"_s, u"11мертвец"_s }));
        QCOMPARE(shownWords(area), QStringList { u"мертвец"_s });

        // Duplicates are looked for within one class: the same word is accepted as 12МЕРТВЕЦ while
        // 11мертвец stays. The word after it shows that spaces at both ends are kept.
        click(area, u"ToolButton2"_s);
        Dialogs::queueAnswer(u"МЕРТВЕЦ"_s);
        click(area, u"ToolButton9"_s);
        Dialogs::queueAnswer(u"  с пробелами "_s);
        click(area, u"ToolButton9"_s);
        QCOMPARE(texts(Dialogs::takeShown()), (QStringList { u"Новое слово"_s, u"Новое слово"_s }));
        QCOMPARE(folder.readLines(u"BD/1.txt"_s),
            (QStringList { u"Прикольные"_s, u"11мертвец"_s, u"12МЕРТВЕЦ"_s, u"12  с пробелами "_s }));
        QCOMPARE(shownWords(area), (QStringList { u"МЕРТВЕЦ"_s, u"  с пробелами "_s }));

        // Cancel adds nothing and writes nothing; the list shows the file as it stands.
        const QByteArray loneLineEnds("\xcf\xf0\xe8\xea\xee\xeb\xfc\xed\xfb\xe5\n12x");
        folder.writeBytes(u"BD/1.txt"_s, loneLineEnds);
        // Compared besides the bytes, which alone could not tell an untouched file from one
        // written again with the same contents.
        const FileStamp before = FileStamp::of(folder.path(u"BD/1.txt"_s));
        click(area, u"ToolButton9"_s);
        QCOMPARE(folder.readBytes(u"BD/1.txt"_s), loneLineEnds);
        QVERIFY(FileStamp::of(folder.path(u"BD/1.txt"_s)) == before);
        QCOMPARE(shownWords(area), QStringList { u"x"_s });

        // A word that is there already: the notice, and nothing written.
        Dialogs::takeShown();
        Dialogs::queueAnswer(u"X"_s);
        click(area, u"ToolButton9"_s);
        QCOMPARE(
            texts(Dialogs::takeShown()), (QStringList { u"Новое слово"_s, u"Слово X уже имеется в базе данных."_s }));
        QVERIFY(FileStamp::of(folder.path(u"BD/1.txt"_s)) == before);

        // A new word: every line written back with CR LF.
        Dialogs::queueAnswer(u"y"_s);
        // No button of a class was pressed since ToolButton2, so the word gets the code 12. The
        // bare LF after the name becomes CR LF, and the word x, which had no line end, gets one.
        click(area, u"ToolButton9"_s);
        QCOMPARE(
            folder.readBytes(u"BD/1.txt"_s), QByteArray("\xcf\xf0\xe8\xea\xee\xeb\xfc\xed\xfb\xe5\r\n12x\r\n12y\r\n"));
        QCOMPARE(shownWords(area), (QStringList { u"x"_s, u"y"_s }));
    }

    void deletingAWord()
    {
        TestFolder folder;
        folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11Хрюк"_s, u"12хрюк"_s, u"11хрюк"_s, u"11скунс"_s });
        EditorAlone editor;
        EditorArea &area = editor.area;
        click(area, u"ToolButton10"_s);
        QCOMPARE(folder.readLines(u"BD/1.txt"_s).size(), 5); // nothing selected, nothing deleted

        click(area, u"ToolButton1"_s);
        select(area, 1);
        click(area, u"ToolButton10"_s);
        QCOMPARE(
            folder.readLines(u"BD/1.txt"_s), (QStringList { u"Прикольные"_s, u"12хрюк"_s, u"11хрюк"_s, u"11скунс"_s }));
        QCOMPARE(shownWords(area), (QStringList { u"хрюк"_s, u"скунс"_s }));
        QVERIFY(Dialogs::takeShown().isEmpty());

        // The file changed behind the editor's back: the line is gone, nothing is written.
        folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"12хрюк"_s });
        // The list still has the rows хрюк and скунс from before the change, so row 1 is a word
        // the file no longer has.
        select(area, 1);
        click(area, u"ToolButton10"_s);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        // The error names the whole line with its code, not just the word in the list.
        QVERIFY(shown[0].text.contains(u"11скунс"_s));
        QCOMPARE(folder.readLines(u"BD/1.txt"_s), (QStringList { u"Прикольные"_s, u"12хрюк"_s }));
    }

    // Another copy of the program is changing the file for longer than the command waits: the user
    // is told which file is busy, and nothing changes.
    void aFileAnotherCopyKeepsBusyIsNamedAndLeftAlone_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("unusedWords");
        // Adding and deleting change the base; moving changes the list of unused words, so there
        // the lock is put on that file.
        QTest::newRow("adding a word") << u"ToolButton9"_s << false;
        QTest::newRow("deleting a word") << u"ToolButton10"_s << false;
        QTest::newRow("moving a word to the unused words") << u"ToolButton17"_s << true;
    }

    void aFileAnotherCopyKeepsBusyIsNamedAndLeftAlone()
    {
        QFETCH(QString, button);
        QFETCH(bool, unusedWords);
        TestFolder folder;
        folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11хрюк"_s });
        folder.writeLines(u"DontUsed.lst"_s, { u"скунс"_s });
        EditorAlone editor;
        EditorArea &area = editor.area;
        click(area, u"ToolButton1"_s);
        select(area, 0);
        const QString busy = folder.path(unusedWords ? u"DontUsed.lst"_s : u"BD/1.txt"_s);
        const QByteArray before = folder.readBytes(unusedWords ? u"DontUsed.lst"_s : u"BD/1.txt"_s);
        // Lives to the end of the function, so the file stays locked during the whole click. The
        // bytes to compare with are read before the lock is taken.
        const FileLock otherCopy(busy);

        Dialogs::queueAnswer(u"кот"_s);
        click(area, button);
        QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QVERIFY(!shown.isEmpty());
        // The last box is checked, as adding a word shows its input box before the error while the
        // other two commands ask for nothing.
        QCOMPARE(shown.last().kind, Dialogs::Kind::Error);
        QCOMPARE(shown.last().text,
            u"Файл %1 занят: его сейчас изменяет другая копия программы. Ничего не изменено, повторите через "
            u"несколько секунд."_s.arg(busy));
        QCOMPARE(folder.readBytes(unusedWords ? u"DontUsed.lst"_s : u"BD/1.txt"_s), before);
    }

    void unusedWordsList()
    {
        TestFolder folder;
        folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11мертвец"_s, u"11скунс"_s });
        EditorAlone editor;
        EditorArea &area = editor.area;
        click(area, u"ToolButton1"_s);
        select(area, 0);
        click(area, u"ToolButton17"_s);
        QCOMPARE(folder.readLines(u"DontUsed.lst"_s), QStringList { u"мертвец"_s });
        // The word is copied: it is in the list of unused words now, and the base keeps it.
        QCOMPARE(shownWords(area), (QStringList { u"мертвец"_s, u"скунс"_s }));
        // The same word in capitals is there already, so pressing the button again adds no second
        // line and leaves the spelling as it is.
        folder.writeLines(u"DontUsed.lst"_s, { u"МЕРТВЕЦ"_s });
        click(area, u"ToolButton17"_s);
        QCOMPARE(folder.readLines(u"DontUsed.lst"_s), QStringList { u"МЕРТВЕЦ"_s });

        // The list of unused words may be missing: it is then shown empty, and the file is made by
        // the first word added, not by opening the list or by Cancel.
        QFile::remove(folder.path(u"DontUsed.lst"_s));
        click(area, u"ToolButton16"_s);
        QCOMPARE(child<QToolButton>(area, u"ToolButton7"_s)->toolTip(), u"?DONTUSED?"_s);
        QVERIFY(shownWords(area).isEmpty());
        // Unused words have no class and are already in the list that ToolButton17 adds to, so
        // these buttons are disabled in this mode. The lines of this file carry no code.
        for (const QString &name : { u"ToolButton1"_s, u"ToolButton5"_s, u"ToolButton17"_s })
            QVERIFY(!child(area, name)->isEnabled());
        click(area, u"ToolButton9"_s);
        QVERIFY2(!folder.exists(u"DontUsed.lst"_s), "Cancel writes nothing");
        Dialogs::queueAnswer(u"мертвец"_s);
        click(area, u"ToolButton9"_s);
        QCOMPARE(folder.readLines(u"DontUsed.lst"_s), QStringList { u"мертвец"_s });
        QCOMPARE(shownWords(area), QStringList { u"мертвец"_s });
        select(area, 0);
        click(area, u"ToolButton10"_s);
        // Deleting the last word leaves an empty file and does not remove it; the check further
        // down that the file exists depends on this.
        QCOMPARE(folder.readBytes(u"DontUsed.lst"_s), QByteArray());
        Dialogs::takeShown();

        // Deleting a base is refused while the unused-words list is shown.
        Dialogs::queueAnswer(u"Вторая"_s);
        // A new base becomes the current one, so ToolButton16 is pressed again to bring back the
        // unused words before the deletion is tried.
        click(area, u"ToolButton12"_s);
        click(area, u"ToolButton16"_s);
        Dialogs::takeShown();
        click(area, u"ToolButton13"_s);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Notice);
        QCOMPARE(catalogueNames(editor.catalogue).size(), 2);
        QVERIFY(folder.exists(u"DontUsed.lst"_s));

        // Choosing a base from the menu ends the unused-words mode.
        child<QToolButton>(area, u"ToolButton7"_s)->menu()->aboutToShow();
        // Read after aboutToShow was emitted, as it would be when a user opens the menu, so that
        // the items match the bases there are now.
        const QList<QAction *> items = child<QToolButton>(area, u"ToolButton7"_s)->menu()->actions();
        QCOMPARE(items.size(), 2);
        items[0]->trigger();
        QCOMPARE(child<QToolButton>(area, u"ToolButton7"_s)->toolTip(), u"Прикольные"_s);
        QVERIFY(child(area, u"ToolButton1"_s)->isEnabled());
        QCOMPARE(shownWords(area), (QStringList { u"мертвец"_s, u"скунс"_s }));
    }

    void creatingAndDeletingBases()
    {
        TestFolder folder;
        EditorAlone editor;
        EditorArea &area = editor.area;
        Dialogs::queueAnswer(u"Моя & база"_s);
        click(area, u"ToolButton12"_s);
        // The file gets the lowest free number: the default base has 1, so the new one gets 0. The
        // file holds just its name, as typed.
        QCOMPARE(folder.readLines(u"BD/0.txt"_s), QStringList { u"Моя & база"_s });
        QList<Qt::CheckState> checks;
        // The new base goes to the end of the catalogue, although its file number is the lower
        // one, and it starts unchecked while it becomes the current base of the editor.
        QCOMPARE(catalogueNames(editor.catalogue, &checks), (QStringList { u"Прикольные"_s, u"Моя & база"_s }));
        QCOMPARE(checks, (QList<Qt::CheckState> { Qt::Checked, Qt::Unchecked }));
        QCOMPARE(area.currentBase(), u"Моя & база"_s);
        QVERIFY(shownWords(area).isEmpty());

        Dialogs::queueAnswer(u"Третья"_s);
        click(area, u"ToolButton12"_s);
        // 0 and 1 are taken by now, so the third base gets 2.
        QVERIFY(folder.exists(u"BD/2.txt"_s));
        click(area, u"ToolButton12"_s); // Cancel: nothing
        QCOMPARE(catalogueNames(editor.catalogue).size(), 3);

        // The base menu shows the display names exactly.
        QMenu *menu = child<QToolButton>(area, u"ToolButton7"_s)->menu();
        menu->aboutToShow();
        QStringList captions;
        // In a menu a single & marks the shortcut letter, so a name that contains one has to be
        // shown with it doubled: "Моя && база" is turned back into "Моя & база" before comparing.
        for (const QAction *item : menu->actions())
            captions.append(item->text().replace(u"&&"_s, u"&"_s));
        QCOMPARE(captions, (QStringList { u"Прикольные"_s, u"Моя & база"_s, u"Третья"_s }));
        menu->actions().at(1)->trigger();
        QCOMPARE(area.currentBase(), u"Моя & база"_s);

        // No deletes the nothing; Yes deletes the file and the entry.
        Dialogs::takeShown();
        Dialogs::queueAnswer(false);
        click(area, u"ToolButton13"_s);
        QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Question);
        QCOMPARE(shown[0].caption, u"подтвердите"_s);
        QCOMPARE(shown[0].text, u"Вы уверены, что хотите удалить базу данных под названием \"Моя & база\""_s);
        QVERIFY(folder.exists(u"BD/0.txt"_s));
        Dialogs::queueAnswer(true);
        click(area, u"ToolButton13"_s);
        QVERIFY(!folder.exists(u"BD/0.txt"_s));
        QCOMPARE(catalogueNames(editor.catalogue), (QStringList { u"Прикольные"_s, u"Третья"_s }));
        QCOMPARE(area.currentBase(), u"Прикольные"_s);

        // The freed number is used again.
        Dialogs::queueAnswer(u"Четвёртая"_s);
        click(area, u"ToolButton12"_s);
        QCOMPARE(folder.readLines(u"BD/0.txt"_s), QStringList { u"Четвёртая"_s });

        // Down to the last base.
        Dialogs::takeShown();
        // Three bases are left here: Прикольные, Третья and Четвёртая. After two deletions one
        // remains, and the next click is refused with a notice, before any question is asked.
        for (int i = 0; i < 2; ++i) {
            Dialogs::queueAnswer(true);
            click(area, u"ToolButton13"_s);
        }
        QCOMPARE(catalogueNames(editor.catalogue).size(), 1);
        Dialogs::takeShown();
        click(area, u"ToolButton13"_s);
        shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text,
            u"Нельзя удалить все базы данных!\n\rЕсли вы все-таки хотите удалить текущую базу "
            u"данных,\n\rдля начала создайте новую пустую базу данных!"_s);
    }

    // Names of bases are told apart by letter case, unlike words. A lookup that ignored case would
    // find BD/0.txt first and delete the wrong file.
    void deletingABaseRemovesItsOwnEntry()
    {
        TestFolder folder;
        folder.writeLines(u"BD/0.txt"_s, { u"прикольные"_s });
        EditorAlone editor;
        EditorArea &area = editor.area;
        QCOMPARE(catalogueNames(editor.catalogue), (QStringList { u"прикольные"_s, u"Прикольные"_s }));
        area.BaseSelect(u"Прикольные"_s);
        Dialogs::queueAnswer(true);
        click(area, u"ToolButton13"_s);
        QVERIFY(!folder.exists(u"BD/1.txt"_s));
        // The entry of the other base, whose name differs only in letter case, stays.
        QCOMPARE(catalogueNames(editor.catalogue), QStringList { u"прикольные"_s });
        QCOMPARE(area.currentBase(), u"прикольные"_s);
    }

    void baseWhoseFileHasGone()
    {
        TestFolder folder;
        folder.writeLines(u"BD/2.txt"_s, { u"Вторая"_s });
        EditorAlone editor;
        EditorArea &area = editor.area;
        // Removed after the catalogue was read, so the editor still has this base as its current
        // one.
        QFile::remove(folder.path(u"BD/1.txt"_s));
        // The base is looked for once the word has been given.
        Dialogs::queueAnswer(u"скунс"_s);
        click(area, u"ToolButton9"_s);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Input);
        QCOMPARE(shown[1].kind, Dialogs::Kind::Error);
        QVERIFY(shown[1].text.contains(u"Прикольные"_s));
        // A failed addition must not bring the file back with a lone word and no name in it.
        QVERIFY(!folder.exists(u"BD/1.txt"_s));
    }

    void checkingAWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("notice");
        const QString found = u"Такое слово уже есть"_s;
        const QString missing = u"Такого слова нет ни в одной базе!\n\rМожете добавить"_s;
        // The search covers unchecked bases, ignores letter case and takes words of any code, even
        // 13, which has no button of its own. The unused words and the names of bases are not
        // searched.
        QTest::newRow("unchecked base") << u"МЕРТВЕЦ"_s << found;
        QTest::newRow("code 13") << u"уродец"_s << found;
        QTest::newRow("adverb") << u"Мрачно"_s << found;
        QTest::newRow("unused words only") << u"дармоед"_s << missing;
        QTest::newRow("display name") << u"Вторая"_s << missing;
    }

    void checkingAWord()
    {
        QFETCH(QString, word);
        QFETCH(QString, notice);
        TestFolder folder;
        folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"3мрачно"_s });
        folder.writeLines(u"BD/2.txt"_s, { u"Вторая"_s, u"11мертвец"_s, u"13уродец"_s });
        folder.writeLines(u"DontUsed.lst"_s, { u"дармоед"_s });
        EditorAlone editor;
        EditorArea &area = editor.area;
        // Row 1 is Вторая, the base with the words мертвец and уродец; both still have to be
        // found.
        editor.catalogue.setChecked(1, false);
        Dialogs::queueAnswer(word);
        click(area, u"ToolButton14"_s);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].caption, u"Поиск во всех базах"_s);
        QCOMPARE(shown[1].text, notice);
    }

    void largeBaseStaysResponsive()
    {
        // A lazy list over the file's bytes: a hundred thousand words are no widget each, and a
        // word added or deleted moves one row, with the busy cursor up while the file is at work.
        TestFolder folder;
        QStringList lines { u"Прикольные"_s };
        for (int i = 0; i < 100000; ++i)
            lines.append(u"11слово"_s + QString::number(i));
        folder.writeLines(u"BD/1.txt"_s, lines);
        EditorAlone editor;
        EditorArea &area = editor.area;
        click(area, u"ToolButton1"_s);
        QCOMPARE(shownWords(area).size(), 100000);
        // The limit lies far below the number of words, so a list that made a widget for each word
        // would fail here.
        QVERIFY(area.findChildren<QWidget *>().size() < 500);
        auto *list = child<QListView>(area, u"ListBox1"_s);
        QVERIFY(list->uniformItemSizes());

        QList<bool> busy;
        // Called from the model's own signals, in the middle of a command, which is the moment
        // when the busy cursor has to be up. After both commands the cursor must be gone again.
        const auto noteCursor = [&busy] { busy.append(QGuiApplication::overrideCursor() != nullptr); };
        QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(list->model(), &QAbstractItemModel::rowsRemoved);
        // A reset would lose the place in the list and have the view start afresh, so none may
        // happen during the two commands.
        QSignalSpy resets(list->model(), &QAbstractItemModel::modelReset);
        connect(list->model(), &QAbstractItemModel::rowsInserted, this, noteCursor);
        connect(list->model(), &QAbstractItemModel::rowsRemoved, this, noteCursor);

        Dialogs::queueAnswer(u"новое"_s);
        click(area, u"ToolButton9"_s);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(list->model()->rowCount(), 100001);
        QCOMPARE(list->model()->index(100000, 0).data().toString(), u"новое"_s);
        // Row 5 is слово5; once it is gone, слово6 moves up to its place.
        select(area, 5);
        click(area, u"ToolButton10"_s);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(list->model()->index(5, 0).data().toString(), u"слово6"_s);
        QCOMPARE(busy, (QList<bool> { true, true }));
        QVERIFY(!QGuiApplication::overrideCursor());

        lines.removeAt(6);
        lines.append(u"11новое"_s);
        QCOMPARE(folder.readLines(u"BD/1.txt"_s), lines);
    }

    void textThatCannotBeOneLineIsRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString word = u"Слово должно быть одной строкой."_s;
        const QString name = u"Название базы данных должно быть одной строкой."_s;
        // Builds the message from the character and its code point in hexadecimal, at least four
        // digits long.
        const auto lacking = [](const QString &character, const QString &code) {
            return u"Символ «%1» (U+%2) не поддерживается кодировкой баз данных (Windows-1251)."_s.arg(character, code);
        };
        QTest::newRow("word with CR LF") << u"word"_s << u"раз\r\nдва"_s << word;
        QTest::newRow("word with LF") << u"word"_s << u"раз\nдва"_s << word;
        QTest::newRow("unused word with a line separator") << u"unused"_s << u"раз\u2028два"_s << word;
        QTest::newRow("unused word with CR") << u"unused"_s << u"раз\rдва"_s << word;
        QTest::newRow("base name with LF") << u"base"_s << u"Моя\nбаза"_s << name;
        QTest::newRow("base name with a paragraph separator") << u"base"_s << u"Моя\u2029база"_s << name;
        QTest::newRow("word with é") << u"word"_s << u"café"_s << lacking(u"é"_s, u"00E9"_s);
        // The first character that cannot be encoded is the one named: ó and ł are missing from
        // Windows-1251 too, but ż comes before them.
        QTest::newRow("unused word with ż") << u"unused"_s << u"żółw"_s << lacking(u"ż"_s, u"017C"_s);
        QTest::newRow("base name in Chinese") << u"base"_s << u"中文"_s << lacking(u"中"_s, u"4E2D"_s);
        // The emoji takes two UTF-16 units in a QString. The message must show the whole character
        // and its code 1F600, not one half of the pair.
        QTest::newRow("word with an emoji") << u"word"_s << u"жопа😀"_s << lacking(u"😀"_s, u"1F600"_s);
    }

    void textThatCannotBeOneLineIsRefused()
    {
        QFETCH(QString, command);
        QFETCH(QString, text);
        QFETCH(QString, message);
        TestFolder folder;
        folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11мертвец"_s });
        folder.writeLines(u"DontUsed.lst"_s, { u"дармоед"_s });
        const QByteArray base = folder.readBytes(u"BD/1.txt"_s);
        const QByteArray unused = folder.readBytes(u"DontUsed.lst"_s);
        EditorAlone editor;
        EditorArea &area = editor.area;
        if (command == u"unused"_s)
            click(area, u"ToolButton16"_s);
        Dialogs::queueAnswer(text);
        click(area, command == u"base"_s ? u"ToolButton12"_s : u"ToolButton9"_s);

        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[1].kind, Dialogs::Kind::Error);
        QCOMPARE(shown[1].text, message);
        QCOMPARE(folder.readBytes(u"BD/1.txt"_s), base);
        QCOMPARE(folder.readBytes(u"DontUsed.lst"_s), unused);
        // 0 is the number the next new base would get, so a file of that name would mean a base
        // was made despite the refusal.
        QVERIFY(!folder.exists(u"BD/0.txt"_s));
        QCOMPARE(catalogueNames(editor.catalogue), QStringList { u"Прикольные"_s });
    }

    void commandsReadTheFileAfterTheAnswer_data()
    {
        QTest::addColumn<bool>("unusedMode");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("notices");
        // Had the file been read before the box opened, writing it back would drop 11б, the line
        // added meanwhile.
        QTest::newRow("word") << false << u"в"_s << QStringList { u"Прикольные"_s, u"11а"_s, u"11б"_s, u"11в"_s }
                              << QStringList {};
        // The duplicate did not exist when the box opened. It is found because the file is read
        // after the answer, and the list then shows б although this editor did not add it.
        QTest::newRow("the word added meanwhile")
            << false << u"Б"_s << QStringList { u"Прикольные"_s, u"11а"_s, u"11б"_s }
            << QStringList { u"Слово Б уже имеется в базе данных."_s };
        QTest::newRow("unused word") << true << u"в"_s << QStringList { u"а"_s, u"б"_s, u"в"_s } << QStringList {};
    }

    void commandsReadTheFileAfterTheAnswer()
    {
        QFETCH(bool, unusedMode);
        QFETCH(QString, answer);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, notices);
        TestFolder folder;
        folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11а"_s });
        folder.writeLines(u"DontUsed.lst"_s, { u"а"_s });
        EditorAlone editor;
        EditorArea &area = editor.area;
        click(area, unusedMode ? u"ToolButton16"_s : u"ToolButton1"_s);
        const QString file = unusedMode ? u"DontUsed.lst"_s : u"BD/1.txt"_s;
        // Another copy of the program adds a line while the input box is open.
        answerAfterAnotherAdds(folder.path(file), LineFile::join({ unusedMode ? u"б"_s : u"11б"_s }), answer);
        click(area, u"ToolButton9"_s);

        QCOMPARE(folder.readLines(file), lines);
        QStringList shownNotices = texts(Dialogs::takeShown());
        // The first box is the input box itself; what is left are the notices.
        shownNotices.removeFirst();
        QCOMPARE(shownNotices, notices);
        QStringList words;
        // Works out the rows from the expected lines: a base loses its first line, the name, and
        // the two digits of each code, so 11а gives а. Unused words are taken as they are.
        for (const QString &line : lines.sliced(unusedMode ? 0 : 1))
            words.append(unusedMode ? line : line.mid(2));
        QCOMPARE(shownWords(area), words);
    }

    void fileWithANulIsNeverRewritten_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::newRow("adding a word") << u"add"_s << u"BD/1.txt"_s;
        QTest::newRow("deleting a word") << u"delete"_s << u"BD/1.txt"_s;
        QTest::newRow("moving a word to the unused words") << u"move"_s << u"DontUsed.lst"_s;
        QTest::newRow("adding an unused word") << u"add unused"_s << u"DontUsed.lst"_s;
        QTest::newRow("deleting an unused word") << u"delete unused"_s << u"DontUsed.lst"_s;
    }

    void fileWithANulIsNeverRewritten()
    {
        QFETCH(QString, command);
        QFETCH(QString, file);
        TestFolder folder;
        folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11а"_s });
        folder.writeLines(u"DontUsed.lst"_s, { u"а"_s });
        // The length is given because "\0" read as a C string would be empty. The line after the
        // zero byte is what a rewrite made from the visible lines would lose.
        const QByteArray hiding = folder.readBytes(file) + QByteArray("\0", 1) + LineFile::join({ u"11скрытое"_s });
        folder.writeBytes(file, hiding);
        EditorAlone editor;
        EditorArea &area = editor.area;
        if (command.endsWith(u"unused"_s))
            click(area, u"ToolButton16"_s);
        else
            click(area, u"ToolButton1"_s);
        // One word in each case: reading stops at the zero byte, so 11скрытое is not shown.
        QCOMPARE(shownWords(area).size(), 1);
        select(area, 0);
        // Used by the two commands that add. For the move, the word а is in the list of unused
        // words already, yet the error about the zero byte is expected and not a silent refusal of
        // a duplicate.
        Dialogs::queueAnswer(u"б"_s);
        if (command.startsWith(u"add"_s))
            click(area, u"ToolButton9"_s);
        else if (command.startsWith(u"delete"_s))
            click(area, u"ToolButton10"_s);
        else
            click(area, u"ToolButton17"_s);

        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.last().kind, Dialogs::Kind::Error);
        QCOMPARE(shown.last().text,
            u"Файл %1 содержит нулевой байт: строки после него не видны, файл не изменён."_s.arg(folder.path(file)));
        QCOMPARE(folder.readBytes(file), hiding);
    }

    void oddEntriesOfTheBaseFolder()
    {
        TestFolder folder;
        folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s });
        // A directory whose name ends in .txt like that of a base; it must not be listed.
        QDir().mkpath(folder.path(u"BD/folder.txt"_s));
        // Opening a FIFO to read waits until someone writes to it, so a catalogue that opened this
        // entry like a plain file would hang at start-up.
        QCOMPARE(::mkfifo(QFile::encodeName(folder.path(u"BD/fifo.txt"_s)).constData(), 0644), 0);
        QVERIFY(QFile::link(folder.path(u"BD/gone.txt"_s), folder.path(u"BD/dangling.txt"_s)));
        // "Ругань.txt" as Windows names it, in its Cyrillic code page.
        const QByteArray windowsName("BD/\xd0\xf3\xe3\xe0\xed\xfc.txt");
        folder.writeNativeBytes(windowsName, LineFile::join({ u"Ругань"_s, u"11хрюк"_s }));

        // Start-up neither waits on the FIFO nor stops at the link.
        EditorAlone editor;
        EditorArea &area = editor.area;
        QCOMPARE(catalogueNames(editor.catalogue), (QStringList { u"Прикольные"_s, u"Ругань"_s }));
        area.BaseSelect(u"Ругань"_s);
        QCOMPARE(shownWords(area), QStringList { u"хрюк"_s });
        Dialogs::queueAnswer(u"скунс"_s);
        click(area, u"ToolButton9"_s);
        QCOMPARE(folder.readNativeBytes(windowsName), LineFile::join({ u"Ругань"_s, u"11хрюк"_s, u"11скунс"_s }));
        QCOMPARE(shownWords(area), (QStringList { u"хрюк"_s, u"скунс"_s }));
        // The single box is the input box, so the addition went through without an error.
        QVERIFY(Dialogs::takeShown().size() == 1);
    }
};

// Makes a main() that sets up the application object widgets need. The .moc file has to be
// included at the end because a class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(EditorTest)
#include "EditorTest.moc"
