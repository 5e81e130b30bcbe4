#include "Controls.h"
#include "TestFolder.h"
#include "app/TForm1.h"
#include "platform/gui/Dialogs.h"
#include "words/gui/EditorArea.h"

#include <QAbstractItemModel>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

class EditorTest : public QObject
{
    Q_OBJECT

    static QStringList shownWords(const TForm1 &form)
    {
        const QAbstractItemModel *model = child<QListView>(form, u"ListBox1"_s)->model();
        QStringList words;
        for (int row = 0; row < model->rowCount(); ++row)
            words.append(model->index(row, 0).data().toString());
        return words;
    }

    static void select(const TForm1 &form, int row)
    {
        auto *list = child<QListView>(form, u"ListBox1"_s);
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    }

    static void click(const TForm1 &form, const QString &button) { child<QToolButton>(form, button)->click(); }

    static QStringList catalogue(const TForm1 &form, QList<Qt::CheckState> *checks = nullptr)
    {
        if (checks)
            *checks = rowChecks(catalogueView(form));
        return rowTexts(catalogueView(form));
    }

    static QStringList texts(const QList<Dialogs::Shown> &shown)
    {
        QStringList result;
        for (const Dialogs::Shown &box : shown)
            result.append(box.text);
        return result;
    }

private slots:
    void init() { Dialogs::setTestMode(true); }
    void cleanup() { Dialogs::setTestMode(false); }

    void startsEmptyOnTheFirstBase()
    {
        TestFolder folder;
        TForm1 form;
        form.show();
        form.YuSoftLabel2Click();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(shownWords(form).isEmpty());
        QCOMPARE(child<QToolButton>(form, u"ToolButton7"_s)->toolTip(), u"Прикольные"_s);
        QVERIFY(child<QToolButton>(form, u"ToolButton1"_s)->isChecked());
        const QStringList order = { u"ToolButton1"_s, u"ToolButton2"_s, u"ToolButton3"_s, u"ToolButton4"_s,
            u"ToolButton5"_s, u"ToolButton7"_s, u"ToolButton9"_s, u"ToolButton10"_s, u"ToolButton17"_s,
            u"ToolButton12"_s, u"ToolButton13"_s, u"ToolButton14"_s, u"ToolButton16"_s };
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

    void classesShowTheirWords()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, words);
        TestFolder folder;
        folder.writeLines(u"BD/1.txt"_s,
            { u"11Имя"_s, u"11хрюк"_s, u"3мрачно"_s, u"12жопа"_s, u"11"_s, u""_s, u"3"_s, u"13x"_s, u"22пухлая"_s,
                u"31abc"_s, u"11 с блеском "_s });
        TForm1 form;
        click(form, button);
        QCOMPARE(shownWords(form), words);
        QVERIFY(child<QToolButton>(form, button)->isChecked());
        click(form, button);
        QVERIFY2(child<QToolButton>(form, button)->isChecked(), "the button that is down stays down");
    }

    void addingAWord()
    {
        TestFolder folder;
        folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11мертвец"_s });
        TForm1 form;

        Dialogs::queueAnswer(u"МЕРТВЕЦ"_s);
        click(form, u"ToolButton9"_s);
        QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].caption, u"Введите новое слово"_s);
        QCOMPARE(shown[0].text, u"Новое слово"_s);
        QCOMPARE(shown[1].text, u"Слово МЕРТВЕЦ уже имеется в базе данных."_s);
        QCOMPARE(folder.readLines(u"BD/1.txt"_s), (QStringList { u"Прикольные"_s, u"11мертвец"_s }));
        QCOMPARE(shownWords(form), QStringList { u"мертвец"_s });

        click(form, u"ToolButton2"_s);
        Dialogs::queueAnswer(u"МЕРТВЕЦ"_s);
        click(form, u"ToolButton9"_s);
        Dialogs::queueAnswer(u"  с пробелами "_s);
        click(form, u"ToolButton9"_s);
        QCOMPARE(texts(Dialogs::takeShown()), (QStringList { u"Новое слово"_s, u"Новое слово"_s }));
        QCOMPARE(folder.readLines(u"BD/1.txt"_s),
            (QStringList { u"Прикольные"_s, u"11мертвец"_s, u"12МЕРТВЕЦ"_s, u"12  с пробелами "_s }));
        QCOMPARE(shownWords(form), (QStringList { u"МЕРТВЕЦ"_s, u"  с пробелами "_s }));

        // Cancel adds nothing but writes the file back, with CR LF line ends.
        folder.writeBytes(u"BD/1.txt"_s, "\xcf\xf0\xe8\xea\xee\xeb\xfc\xed\xfb\xe5\n12x");
        click(form, u"ToolButton9"_s);
        QCOMPARE(folder.readBytes(u"BD/1.txt"_s), QByteArray("\xcf\xf0\xe8\xea\xee\xeb\xfc\xed\xfb\xe5\r\n12x\r\n"));
    }

    void deletingAWord()
    {
        TestFolder folder;
        folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11Хрюк"_s, u"12хрюк"_s, u"11хрюк"_s, u"11скунс"_s });
        TForm1 form;
        click(form, u"ToolButton10"_s);
        QCOMPARE(folder.readLines(u"BD/1.txt"_s).size(), 5); // nothing selected, nothing deleted

        click(form, u"ToolButton1"_s);
        select(form, 1);
        click(form, u"ToolButton10"_s);
        QCOMPARE(
            folder.readLines(u"BD/1.txt"_s), (QStringList { u"Прикольные"_s, u"12хрюк"_s, u"11хрюк"_s, u"11скунс"_s }));
        QCOMPARE(shownWords(form), (QStringList { u"хрюк"_s, u"скунс"_s }));
        QVERIFY(Dialogs::takeShown().isEmpty());

        // The file changed behind the editor's back: the line is gone, nothing is written.
        folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"12хрюк"_s });
        select(form, 1);
        click(form, u"ToolButton10"_s);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QVERIFY(shown[0].text.contains(u"11скунс"_s));
        QCOMPARE(folder.readLines(u"BD/1.txt"_s), (QStringList { u"Прикольные"_s, u"12хрюк"_s }));
    }

    void unusedWordsList()
    {
        TestFolder folder;
        folder.writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11мертвец"_s, u"11скунс"_s });
        TForm1 form;
        click(form, u"ToolButton1"_s);
        select(form, 0);
        click(form, u"ToolButton17"_s);
        QCOMPARE(folder.readLines(u"DontUsed.lst"_s), QStringList { u"мертвец"_s });
        QCOMPARE(shownWords(form), (QStringList { u"мертвец"_s, u"скунс"_s }));
        folder.writeLines(u"DontUsed.lst"_s, { u"МЕРТВЕЦ"_s });
        click(form, u"ToolButton17"_s);
        QCOMPARE(folder.readLines(u"DontUsed.lst"_s), QStringList { u"МЕРТВЕЦ"_s });

        QFile::remove(folder.path(u"DontUsed.lst"_s));
        click(form, u"ToolButton16"_s);
        QCOMPARE(child<QToolButton>(form, u"ToolButton7"_s)->toolTip(), u"?DONTUSED?"_s);
        QVERIFY(shownWords(form).isEmpty());
        for (const QString &name : { u"ToolButton1"_s, u"ToolButton5"_s, u"ToolButton17"_s })
            QVERIFY(!child(form, name)->isEnabled());
        click(form, u"ToolButton9"_s);
        QVERIFY2(folder.exists(u"DontUsed.lst"_s), "Cancel writes the empty list");
        QCOMPARE(folder.readBytes(u"DontUsed.lst"_s), QByteArray());
        Dialogs::queueAnswer(u"мертвец"_s);
        click(form, u"ToolButton9"_s);
        QCOMPARE(folder.readLines(u"DontUsed.lst"_s), QStringList { u"мертвец"_s });
        QCOMPARE(shownWords(form), QStringList { u"мертвец"_s });
        select(form, 0);
        click(form, u"ToolButton10"_s);
        QCOMPARE(folder.readBytes(u"DontUsed.lst"_s), QByteArray());
        Dialogs::takeShown();

        // Deleting a base is refused while the unused-words list is shown.
        Dialogs::queueAnswer(u"Вторая"_s);
        click(form, u"ToolButton12"_s);
        click(form, u"ToolButton16"_s);
        Dialogs::takeShown();
        click(form, u"ToolButton13"_s);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Notice);
        QCOMPARE(catalogue(form).size(), 2);
        QVERIFY(folder.exists(u"DontUsed.lst"_s));

        // Choosing a base from the menu ends the unused-words mode.
        child<QToolButton>(form, u"ToolButton7"_s)->menu()->aboutToShow();
        const QList<QAction *> items = child<QToolButton>(form, u"ToolButton7"_s)->menu()->actions();
        QCOMPARE(items.size(), 2);
        items[0]->trigger();
        QCOMPARE(child<QToolButton>(form, u"ToolButton7"_s)->toolTip(), u"Прикольные"_s);
        QVERIFY(child(form, u"ToolButton1"_s)->isEnabled());
        QCOMPARE(shownWords(form), (QStringList { u"мертвец"_s, u"скунс"_s }));
    }

    void creatingAndDeletingBases()
    {
        TestFolder folder;
        TForm1 form;
        Dialogs::queueAnswer(u"Моя & база"_s);
        click(form, u"ToolButton12"_s);
        QCOMPARE(folder.readLines(u"BD/0.txt"_s), QStringList { u"Моя & база"_s });
        QList<Qt::CheckState> checks;
        QCOMPARE(catalogue(form, &checks), (QStringList { u"Прикольные"_s, u"Моя & база"_s }));
        QCOMPARE(checks, (QList<Qt::CheckState> { Qt::Checked, Qt::Unchecked }));
        QCOMPARE(form.editorArea()->currentBase(), u"Моя & база"_s);
        QVERIFY(shownWords(form).isEmpty());

        Dialogs::queueAnswer(u"Третья"_s);
        click(form, u"ToolButton12"_s);
        QVERIFY(folder.exists(u"BD/2.txt"_s));
        click(form, u"ToolButton12"_s); // Cancel: nothing
        QCOMPARE(catalogue(form).size(), 3);

        // The base menu shows the display names exactly.
        QMenu *menu = child<QToolButton>(form, u"ToolButton7"_s)->menu();
        menu->aboutToShow();
        QStringList captions;
        for (const QAction *item : menu->actions())
            captions.append(item->text().replace(u"&&"_s, u"&"_s));
        QCOMPARE(captions, (QStringList { u"Прикольные"_s, u"Моя & база"_s, u"Третья"_s }));
        menu->actions().at(1)->trigger();
        QCOMPARE(form.editorArea()->currentBase(), u"Моя & база"_s);

        // No deletes the nothing; Yes deletes the file and the entry.
        Dialogs::takeShown();
        Dialogs::queueAnswer(false);
        click(form, u"ToolButton13"_s);
        QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Question);
        QCOMPARE(shown[0].caption, u"подтвердите"_s);
        QCOMPARE(shown[0].text, u"Вы уверены, что хотите удалить базу данных под названием \"Моя & база\""_s);
        QVERIFY(folder.exists(u"BD/0.txt"_s));
        Dialogs::queueAnswer(true);
        click(form, u"ToolButton13"_s);
        QVERIFY(!folder.exists(u"BD/0.txt"_s));
        QCOMPARE(catalogue(form), (QStringList { u"Прикольные"_s, u"Третья"_s }));
        QCOMPARE(form.editorArea()->currentBase(), u"Прикольные"_s);

        // The freed number is used again.
        Dialogs::queueAnswer(u"Четвёртая"_s);
        click(form, u"ToolButton12"_s);
        QCOMPARE(folder.readLines(u"BD/0.txt"_s), QStringList { u"Четвёртая"_s });

        // Down to the last base.
        Dialogs::takeShown();
        for (int i = 0; i < 2; ++i) {
            Dialogs::queueAnswer(true);
            click(form, u"ToolButton13"_s);
        }
        QCOMPARE(catalogue(form).size(), 1);
        Dialogs::takeShown();
        click(form, u"ToolButton13"_s);
        shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text,
            u"Нельзя удалить все базы данных!\n\rЕсли вы все-таки хотите удалить текущую базу "
            u"данных,\n\rдля начала создайте новую пустую базу данных!"_s);
    }

    void deletingABaseRemovesItsOwnEntry()
    {
        TestFolder folder;
        folder.writeLines(u"BD/0.txt"_s, { u"прикольные"_s });
        TForm1 form;
        QCOMPARE(catalogue(form), (QStringList { u"прикольные"_s, u"Прикольные"_s }));
        form.editorArea()->BaseSelect(u"Прикольные"_s);
        Dialogs::queueAnswer(true);
        click(form, u"ToolButton13"_s);
        QVERIFY(!folder.exists(u"BD/1.txt"_s));
        // The entry of the other base, whose name differs only in letter case, stays.
        QCOMPARE(catalogue(form), QStringList { u"прикольные"_s });
        QCOMPARE(form.editorArea()->currentBase(), u"прикольные"_s);
    }

    void baseWhoseFileHasGone()
    {
        TestFolder folder;
        folder.writeLines(u"BD/2.txt"_s, { u"Вторая"_s });
        TForm1 form;
        QFile::remove(folder.path(u"BD/1.txt"_s));
        click(form, u"ToolButton9"_s);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QVERIFY(shown[0].text.contains(u"Прикольные"_s));
        QVERIFY(!folder.exists(u"BD/1.txt"_s));
    }

    void checkingAWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("notice");
        const QString found = u"Такое слово уже есть"_s;
        const QString missing = u"Такого слова нет ни в одной базе!\n\rМожете добавить"_s;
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
        TForm1 form;
        setRowChecked(catalogueView(form), 1, false);
        Dialogs::queueAnswer(word);
        click(form, u"ToolButton14"_s);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].caption, u"Поиск во всех базах"_s);
        QCOMPARE(shown[1].text, notice);
    }

    void largeBaseStaysResponsive()
    {
        // A model-backed list: a hundred thousand words are no widget each.
        TestFolder folder;
        QStringList lines { u"Прикольные"_s };
        for (int i = 0; i < 100000; ++i)
            lines.append(u"11слово"_s + QString::number(i));
        folder.writeLines(u"BD/1.txt"_s, lines);
        TForm1 form;
        click(form, u"ToolButton1"_s);
        QCOMPARE(shownWords(form).size(), 100000);
        QVERIFY(form.findChildren<QWidget *>().size() < 500);
    }
};

QTEST_MAIN(EditorTest)
#include "EditorTest.moc"
