/*
 * Drives the generator's widgets as a user would and checks what they show and store. Most tests
 * create a TestFolder, then a GeneratorAlone that installs the default files there, and press the
 * button; one runs the whole main window instead. Widgets are found by their object names. Dialogs
 * run in test mode, where they are recorded and fetched with takeShown, and the counters are read
 * back through a settings store opened for that purpose. The folder must be created before the
 * generator or the form, since both work with the files in it.
 */
#include "generator/gui/GeneratorArea.h"
#include "Controls.h"
#include "TestFolder.h"
#include "app/DefaultDataFiles.h"
#include "app/TForm1.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/gui/DatePicker.h"
#include "platform/gui/Dialogs.h"
#include "words/BaseCatalogue.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The generator's area alone, with what the main window gives it at start-up: the default data files
// in the test's program folder, the catalogue of their bases, the settings store, the random
// generator reseeded; at its size in the window.
struct GeneratorAlone
{
    // The members are already built when this body runs, so the area first exists with an empty
    // folder. The files have to be installed before the catalogue is updated, or it would find no
    // bases to list.
    GeneratorAlone()
    {
        for (const DefaultDataFile &file : DefaultDataFiles::table())
            DefaultDataFiles::installIfMissing(file);
        catalogue.UpdateListBD();
        // The layout test below counts on this size: a height of 393 and a right margin that ends
        // at x = 500.
        area.resize(508, 393);
        area.reseed();
    }

    // The order of these members matters. The area is built from the other two, so it has to come
    // last; it is also destroyed first, while they still exist.
    SettingsStore store;
    BaseCatalogue catalogue;
    GeneratorArea area { &catalogue, store };
};

} // namespace

// Qt Test runs each private slot as a test, once for each row if a slot of the same name ending in
// _data supplies rows. init and cleanup run around each of these runs.
class GeneratorAreaTest : public QObject
{
    Q_OBJECT

    static qint32 storedCount(const QString &keyPath)
    {
        // Opens a store of its own, so that what is read has been stored and does not merely live
        // in the area. A missing key and a key without a count both give -1, which cannot be
        // mistaken for a real count.
        const std::optional<SettingsKey> key = SettingsStore().openKey(keyPath, false);
        return key && key->valueExists(u"Count"_s) ? key->readInteger(u"Count"_s) : -1;
    }

private slots:
    // Without test mode a dialog would wait for a user and the run would hang.
    void init() { Dialogs::setTestMode(true); }
    // Runs after a failed test as well. Both settings are shared by the whole process, so a
    // problem with the store in one test would otherwise be remembered in the next.
    void cleanup()
    {
        Dialogs::setTestMode(false);
        SettingsStore::forgetProblems();
    }

    // Through the whole window: start-up with a damaged store goes on to a working generator.
    void aDamagedSettingsStoreStillGivesInsults()
    {
        TestFolder folder;
        const QString storePath = SettingsStore::defaultPath();
        // In a new folder the directory of the store need not exist yet, and opening the file
        // would not create it.
        QVERIFY(QDir().mkpath(QFileInfo(storePath).path()));
        {
            // The inner block closes the file, which writes its bytes out before the form opens
            // the store.
            QFile damaged(storePath);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(QByteArray(4096, 'x'));
        }
        TForm1 form;
        // Start-up goes its whole way: the profile is asked for, and the bases are there.
        QCOMPARE(rowTexts(catalogueView(form)), QStringList { u"Прикольные"_s });
        typeText(child<QLineEdit>(form, u"Edit1"_s), u"Вася"_s);
        auto *press = child<QPushButton>(form, u"FlatButton3"_s);
        // Two presses, so that a notice given at each use of the store would be seen twice below.
        press->click();
        press->click();
        QVERIFY(!child<QPlainTextEdit>(form, u"FlatMemo1"_s)->toPlainText().isEmpty());
        // The count stays at 0 after two presses, because the damaged store cannot keep it; the
        // line is still shown.
        QCOMPARE(child<QLabel>(form, u"Label12"_s)->text(), u"Это 0 ругательство в его сторону."_s);

        // Told once, naming the file, which stays as it was.
        QList<Dialogs::Shown> notices;
        // Start-up also asks for the profile, and that is recorded too, so the notices are picked
        // out before they are counted.
        for (const Dialogs::Shown &shown : Dialogs::takeShown()) {
            if (shown.kind == Dialogs::Kind::Notice)
                notices.append(shown);
        }
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].text.contains(storePath), qPrintable(notices[0].text));
        QFile damaged(storePath);
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        // The same bytes as written above prove that the store was not replaced by a new one.
        QCOMPARE(damaged.readAll(), QByteArray(4096, 'x'));
    }

    void firstPressShowsTheInsultAndTheResultPanel()
    {
        TestFolder folder;
        GeneratorAlone generator;
        GeneratorArea &area = generator.area;
        auto *panel = child<QWidget>(area, u"Panel1"_s);
        auto *memo = child<QPlainTextEdit>(area, u"FlatMemo1"_s);
        // Visibility is asked relative to the area, since the area itself is not shown in this
        // test and isVisible would be false for all its children.
        QVERIFY(!panel->isVisibleTo(&area));
        const QStringList moved = { u"Label1"_s, u"Edit1"_s, u"Edit4"_s, u"CheckListBox1"_s, u"Shape2"_s,
            u"FlatCheckBox1"_s, u"DateTimePicker1"_s, u"FlatRadioButton2"_s };
        // The positions are taken before the first press, as it is that press which moves the
        // widgets.
        QList<int> tops;
        for (const QString &name : moved)
            tops.append(child<QWidget>(area, name)->y());
        // This label is the exception: it keeps its place when the panel opens.
        const int totalsTop = child<QWidget>(area, u"Label13"_s)->y();

        // Given in small letters, so that a capital at the start of the insult must come from the
        // generator. Setting the text also sends no key presses, which would bring in completion.
        child<QLineEdit>(area, u"Edit1"_s)->setText(u"вася"_s);
        QTest::mouseClick(child<QPushButton>(area, u"FlatButton3"_s), Qt::LeftButton);

        QVERIFY(Dialogs::takeShown().isEmpty());
        QVERIFY(panel->isVisibleTo(&area));
        QVERIFY(!memo->toPlainText().isEmpty());
        // Comparing with its own upper case works for whichever template was drawn; the insult
        // itself is random here.
        QCOMPARE(memo->toPlainText().at(0), memo->toPlainText().at(0).toUpper());
        for (qsizetype i = 0; i < moved.size(); ++i)
            QCOMPARE(child<QWidget>(area, moved[i])->y(), tops[i] + 159);
        QCOMPARE(child<QWidget>(area, u"Label13"_s)->y(), totalsTop);
        // The generate button stands beside the catalogue then, at the area's right edge, so that
        // the area keeps within its designed height.
        const QRect catalogue = child<QWidget>(area, u"CheckListBox1"_s)->geometry();
        const QRect frame = child<QWidget>(area, u"Shape2"_s)->geometry();
        const QRect button = child<QWidget>(area, u"FlatButton3"_s)->geometry();
        // The button's right edge lies at x = 500, which leaves 8 of the area's width of 508. Its
        // top is level with the catalogue.
        QCOMPARE(button.topLeft(), QPoint(500 - button.width(), catalogue.top()));
        // The frame is one pixel larger than the list on each side, so taking one pixel off each
        // side must give the list's own rectangle. This shows that the two have moved together.
        QCOMPARE(frame.adjusted(1, 1, -1, -1), catalogue);
        QVERIFY(frame.right() < button.left());
        QVERIFY(frame.bottom() < 393);

        // The panel is shown once: a second press moves nothing further.
        QTest::mouseClick(child<QPushButton>(area, u"FlatButton1"_s), Qt::LeftButton);
        QCOMPARE(child<QWidget>(area, u"Label1"_s)->y(), tops[0] + 159);
    }

    void birthDateModeRepeatsTheInsult()
    {
        TestFolder folder;
        GeneratorAlone generator;
        GeneratorArea &area = generator.area;
        auto *picker = child<DatePicker>(area, u"DateTimePicker1"_s);
        auto *mode = child<QCheckBox>(area, u"FlatCheckBox1"_s);
        // This moment is 37516.58816875 as a day count, which rounds to the seed 37517. The
        // insults expected below therefore follow from the shipped files alone.
        QCOMPARE(picker->value(), QDateTime(QDate(2002, 9, 17), QTime(14, 6, 57, 780)));
        QVERIFY(!picker->isVisibleTo(&area));
        // The picker appears with the mode and goes with it; the click at the end of the test
        // hides it again.
        mode->click();
        QVERIFY(picker->isVisibleTo(&area));

        child<QLineEdit>(area, u"Edit1"_s)->setText(u"Вася"_s);
        auto *press = child<QPushButton>(area, u"FlatButton3"_s);
        auto *memo = child<QPlainTextEdit>(area, u"FlatMemo1"_s);
        press->click();
        QCOMPARE(memo->toPlainText(), u"Кровавый Повелитель Дерьма Ты Вася, И Дурацкий Скунс"_s);
        // Emptied so that the same text after the next press must have been written by that press.
        memo->clear();
        press->click();
        QCOMPARE(memo->toPlainText(), u"Кровавый Повелитель Дерьма Ты Вася, И Дурацкий Скунс"_s);

        // Chooses the female words. The same seed now draws from other pools, and with a surname
        // present other templates fit.
        child<QRadioButton>(area, u"FlatRadioButton2"_s)->click();
        child<QLineEdit>(area, u"Edit1"_s)->setText(u"Маша"_s);
        child<QLineEdit>(area, u"Edit2"_s)->setText(u"Иванова"_s);
        press->click();
        QCOMPARE(memo->toPlainText(), u"Блудная Обезьяна Ты Иванова Маша"_s);

        // Another date keeps the picker's time of day.
        picker->setDate(QDate(1985, 3, 8));
        // The time of day belongs to the seed's value: a date set at midnight could round to
        // another day and give another insult.
        QCOMPARE(picker->value(), QDateTime(QDate(1985, 3, 8), QTime(14, 6, 57, 780)));
        mode->click();
        QVERIFY(!picker->isVisibleTo(&area));
    }

    void emptyNamesBecomeTy()
    {
        TestFolder folder;
        GeneratorAlone generator;
        GeneratorArea &area = generator.area;
        child<QPushButton>(area, u"FlatButton3"_s)->click();
        // The word is written into the field itself, so from the next press on it counts as the
        // first name.
        QCOMPARE(child<QLineEdit>(area, u"Edit1"_s)->text(), u"ты"_s);
    }

    void noCheckedBaseIsRefused()
    {
        TestFolder folder;
        GeneratorAlone generator;
        GeneratorArea &area = generator.area;
        // The default files bring one base, so clearing row 0 leaves none checked.
        setRowChecked(catalogueView(area), 0, false);
        child<QPushButton>(area, u"FlatButton3"_s)->click();
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        // The refusal is of another kind than a failed file, which is reported as Error in the
        // test below.
        QCOMPARE(shown[0].kind, Dialogs::Kind::ErrorDialog);
        QCOMPARE(shown[0].caption, u"Error"_s);
        // Compared to the letter, with the two spaces and the line break inside the sentence.
        QCOMPARE(
            shown[0].text, u"А как я, интересно,  сгенерирую ругательство, если я не имею ни \r\nодной базы данных?"_s);
        // The refusal comes before the result panel is opened, so the layout stays as it was.
        QVERIFY(!child<QWidget>(area, u"Panel1"_s)->isVisibleTo(&area));
    }

    // A file that cannot be read fails the press after both counters have counted, keeps the previous
    // insult, and leaves the next press to work once it can be read again.
    void anUnreadableFileKeepsThePreviousInsult_data()
    {
        // The flag tells how the file is spoilt: false removes a file that exists, true adds a
        // link that cannot be read.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("base");
        QTest::newRow("templates gone") << u"Mask.txt"_s << false;
        // A regular file that fails to read: this process's memory, read from address 0.
        QTest::newRow("base unreadable") << u"BD/00.txt"_s << true;
    }

    void anUnreadableFileKeepsThePreviousInsult()
    {
        QFETCH(QString, name);
        QFETCH(bool, base);
        TestFolder folder;
        GeneratorAlone generator;
        GeneratorArea &area = generator.area;
        auto *memo = child<QPlainTextEdit>(area, u"FlatMemo1"_s);
        auto *press = child<QPushButton>(area, u"FlatButton3"_s);
        // A first press that works, so that there is an insult to keep. It also fills the empty
        // first name with "ты", which matters for the person's count below.
        press->click();
        const QString previous = memo->toPlainText();
        // The template file is kept in memory to be put back later; the unreadable base is a new
        // file, so it has nothing to save.
        const QByteArray kept = base ? QByteArray() : folder.readBytes(name);
        QVERIFY(base ? QFile::link(u"/proc/self/mem"_s, folder.path(name)) : QFile::remove(folder.path(name)));
        press->click();
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QCOMPARE(shown[0].text, u"Cannot open file "_s + folder.path(name));
        QCOMPARE(memo->toPlainText(), previous);
        // Both presses count for the program, the failed one included. The first was stored for
        // the person with all names empty and the second for "ты", which is why that person has 1.
        QCOMPARE(storedCount(SettingsKeys::program()), 2);
        QCOMPARE(storedCount(SettingsKeys::person(u"ты}}}"_s)), 1);

        // The link has to be removed, not overwritten, since writing through it would go to its
        // target.
        if (base)
            QVERIFY(QFile::remove(folder.path(name)));
        else
            folder.writeBytes(name, kept);
        press->click();
        QVERIFY(Dialogs::takeShown().isEmpty());
        // Counting goes on from 2, so the failure has neither lost nor repeated a count.
        QCOMPARE(storedCount(SettingsKeys::program()), 3);
    }

    void countersAndTheirLines_data()
    {
        QTest::addColumn<bool>("female");
        QTest::addColumn<QString>("pronoun");
        QTest::newRow("male") << false << u"его"_s;
        QTest::newRow("female") << true << u"её"_s;
    }

    void countersAndTheirLines()
    {
        QFETCH(bool, female);
        QFETCH(QString, pronoun);
        TestFolder folder;
        GeneratorAlone generator;
        GeneratorArea &area = generator.area;
        auto *press = child<QPushButton>(area, u"FlatButton3"_s);
        auto *personLine = child<QLabel>(area, u"Label12"_s);
        auto *totalsLine = child<QLabel>(area, u"Label13"_s);
        if (female)
            child<QRadioButton>(area, u"FlatRadioButton2"_s)->click();
        child<QLineEdit>(area, u"Edit1"_s)->setText(u"Вася"_s);

        press->click();
        QCOMPARE(personLine->text(), u"Это 1 ругательство в %1 сторону."_s.arg(pronoun));
        // After the first press the line leaves out the number of names; it appears from the
        // second press on.
        QCOMPARE(totalsLine->text(), u"Всего программой создано 1 ругательств"_s);
        press->click();
        QCOMPARE(totalsLine->text(), u"Всего программой создано 2 ругательств на 1 имен."_s);
        // Eight more presses bring the total to 10, the last count with the plain wording. The
        // next one, 11, changes the sentence.
        for (int i = 3; i <= 10; ++i)
            press->click();
        QCOMPARE(personLine->text(), u"Это 10 ругательство в %1 сторону."_s.arg(pronoun));
        press->click();
        // The pronoun occurs twice in the new sentence, and a single arg call fills both places.
        QCOMPARE(
            personLine->text(), u"Это уже 11 ругательство в %1 сторону. Наверно вы %1 очень любите..."_s.arg(pronoun));
        // A person's key joins the four names with "}", so a first name alone ends in three of
        // them. The sex is not part of it: both rows expect the same key.
        QCOMPARE(storedCount(SettingsKeys::person(u"Вася}}}"_s)), 11);
        QCOMPARE(storedCount(SettingsKeys::program()), 11);

        // Names that differ only in letter case share a person.
        child<QLineEdit>(area, u"Edit1"_s)->setText(u"ВАСЯ"_s);
        press->click();
        // The count goes on from 11 to 12. It is read here through a third spelling, which has to
        // find the same key.
        QCOMPARE(storedCount(SettingsKeys::person(u"вася}}}"_s)), 12);
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void emptyNamesCountUnderTheEmptyPersonKey()
    {
        TestFolder folder;
        GeneratorAlone generator;
        GeneratorArea &area = generator.area;
        auto *press = child<QPushButton>(area, u"FlatButton3"_s);
        press->click();
        // The person is counted before the empty field is filled with "ты", so the first press
        // belongs to the key without names.
        QCOMPARE(storedCount(SettingsKeys::person(u"}}}"_s)), 1);
        press->click();
        QCOMPARE(storedCount(SettingsKeys::person(u"ты}}}"_s)), 1);
        // Two person keys have been stored by now, yet the line speaks of one name.
        QCOMPARE(child<QLabel>(area, u"Label13"_s)->text(), u"Всего программой создано 2 ругательств на 1 имен."_s);

        // No checked base: refused, but both counters count.
        setRowChecked(catalogueView(area), 0, false);
        press->click();
        QCOMPARE(Dialogs::takeShown().size(), 1);
        // Before the refused press the counts were 1 for the person and 2 for the program; each
        // has gone up by one.
        QCOMPARE(storedCount(SettingsKeys::person(u"ты}}}"_s)), 2);
        QCOMPARE(storedCount(SettingsKeys::program()), 3);
    }

    void oddNamesNeverStopTheInsult_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<bool>("counted");
        // Each row holds something that has a meaning elsewhere: a backslash as a path separator,
        // placeholders of the templates, and the "}" that separates the names in a key.
        QTest::newRow("backslash") << u"Вася\\Пупкин"_s << u""_s << true;
        QTest::newRow("placeholder") << u"%1%0%5"_s << u"%4"_s << true;
        QTest::newRow("brace") << u"Ва}ся"_s << u"}"_s << true;
        // With 300 letters the name is too long to be stored as a key, so this person is not
        // counted and the line must show 0.
        QTest::newRow("too long") << QString(300, u'я') << u"Кабан"_s << false;
    }

    void oddNamesNeverStopTheInsult()
    {
        QFETCH(QString, first);
        QFETCH(QString, nickname);
        QFETCH(bool, counted);
        TestFolder folder;
        GeneratorAlone generator;
        GeneratorArea &area = generator.area;
        child<QLineEdit>(area, u"Edit1"_s)->setText(first);
        child<QLineEdit>(area, u"Edit4"_s)->setText(nickname);
        child<QPushButton>(area, u"FlatButton3"_s)->click();
        // Not even the name that cannot be counted may bring up a dialog; the insult is more
        // important than the count.
        QVERIFY(Dialogs::takeShown().isEmpty());
        QVERIFY(!child<QPlainTextEdit>(area, u"FlatMemo1"_s)->toPlainText().isEmpty());
        const QString line = child<QLabel>(area, u"Label12"_s)->text();
        QCOMPARE(line, u"Это %1 ругательство в его сторону."_s.arg(counted ? 1 : 0));
        // The program's own count does not depend on the name and goes up in all four rows.
        QCOMPARE(storedCount(SettingsKeys::program()), 1);
    }

    void namesAreCompletedFromStoredPersons()
    {
        TestFolder folder;
        {
            // The block closes this store before the generator opens its own. The persons are keys
            // without a count, which is enough for completion.
            SettingsStore store;
            for (const QString &person : { u"Маша}Иванова}}"_s, u"Ва}ся}Пу}пкин"_s, u"Мария}}}"_s })
                QVERIFY(store.openKey(SettingsKeys::person(person), true));
        }
        GeneratorAlone generator;
        GeneratorArea &area = generator.area;
        // A field receives the focus and the keys in a window that is shown, so the test waits
        // until it is on the screen.
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        auto *first = child<QLineEdit>(area, u"Edit1"_s);
        first->setFocus();

        typeText(first, u"ма"_s);
        QCOMPARE(first->text(), u"ма"_s); // two characters: neither capital nor completion
        // The third character starts the search. "мар" is found in "Мария" but not in "Маша", and
        // the letter case of the typed text does not matter.
        typeText(first, u"р"_s);
        QCOMPARE(first->text(), u"Мария"_s);
        // The cursor stands behind the three typed characters and the rest is selected, so that
        // the next key replaces the suggestion.
        QCOMPARE(first->cursorPosition(), 3);
        QCOMPARE(first->selectedText(), u"ия"_s);

        first->clear();
        // The typed text may be found inside a name as well: "аша" is part of "Маша". The whole
        // name then replaces it, and what lies beyond the third character is selected, here one
        // letter.
        typeText(first, u"аша"_s);
        QCOMPARE(first->text(), u"Маша"_s);
        QCOMPARE(first->cursorPosition(), 3);
        QCOMPARE(first->selectedText(), u"а"_s);

        // Backspace removes the completion and is not completed again until another key.
        QTest::keyClick(first, Qt::Key_Backspace);
        QCOMPARE(first->text(), u"Маш"_s);
        QTest::keyClick(first, Qt::Key_Backspace);
        QCOMPARE(first->text(), u"Ма"_s);
        typeText(first, u"ш"_s);
        QCOMPARE(first->text(), u"Маша"_s);

        // A "}" in a stored name does not break the other parts of other persons.
        auto *surname = child<QLineEdit>(area, u"Edit2"_s);
        surname->setFocus();
        // Found inside "Иванова". The cursor goes behind three characters again, so the selection
        // is "нова", although the match itself ends one letter later.
        typeText(surname, u"ван"_s);
        QCOMPARE(surname->text(), u"Иванова"_s);
        QCOMPARE(surname->selectedText(), u"нова"_s);

        auto *nickname = child<QLineEdit>(area, u"Edit4"_s);
        nickname->setFocus();
        // No stored person has a matching nickname, so the capital letter is the one change made.
        typeText(nickname, u"кабан"_s);
        QCOMPARE(nickname->text(), u"Кабан"_s);
    }

    void completionWithoutPersonsOnlyCapitalises()
    {
        TestFolder folder;
        GeneratorAlone generator;
        GeneratorArea &area = generator.area;
        area.show();
        auto *first = child<QLineEdit>(area, u"Edit1"_s);
        first->setFocus();
        // The text is rewritten with its capital while typing is still going on. The cursor has to
        // stay at the end, or the last letter would land in the wrong place.
        typeText(first, u"вася"_s);
        QCOMPARE(first->text(), u"Вася"_s);
        QCOMPARE(first->cursorPosition(), 4);
    }
};

// QTEST_MAIN supplies the application object that widgets need. The moc file is included below it
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(GeneratorAreaTest)
#include "GeneratorAreaTest.moc"
