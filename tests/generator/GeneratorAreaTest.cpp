#include "Dialogs.h"
#include "TForm1.h"
#include "TestFolder.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class GeneratorAreaTest : public QObject
{
    Q_OBJECT

    template<typename T>
    static T *child(const TForm1 &form, const QString &name)
    {
        T *widget = form.findChild<T *>(name);
        if (!widget)
            qFatal("no control %s", qPrintable(name));
        return widget;
    }

private slots:
    void init() { Dialogs::setTestMode(true); }
    void cleanup() { Dialogs::setTestMode(false); }

    void firstPressShowsTheInsultAndTheResultPanel()
    {
        TestFolder folder;
        TForm1 form;
        auto *panel = child<QWidget>(form, u"Panel1"_s);
        auto *memo = child<QPlainTextEdit>(form, u"FlatMemo1"_s);
        QVERIFY(!panel->isVisibleTo(&form));
        const QStringList moved = {u"Label1"_s, u"Edit1"_s, u"Edit4"_s, u"CheckListBox1"_s, u"FlatButton3"_s,
                                   u"Shape2"_s, u"FlatCheckBox1"_s, u"DateTimePicker1"_s, u"FlatRadioButton2"_s};
        QList<int> tops;
        for (const QString &name : moved)
            tops.append(child<QWidget>(form, name)->y());
        const int totalsTop = child<QWidget>(form, u"Label13"_s)->y();

        child<QLineEdit>(form, u"Edit1"_s)->setText(u"вася"_s);
        QTest::mouseClick(child<QPushButton>(form, u"FlatButton3"_s), Qt::LeftButton);

        QVERIFY(Dialogs::takeShown().isEmpty());
        QVERIFY(panel->isVisibleTo(&form));
        QVERIFY(!memo->toPlainText().isEmpty());
        QCOMPARE(memo->toPlainText().at(0), memo->toPlainText().at(0).toUpper());
        for (qsizetype i = 0; i < moved.size(); ++i)
            QCOMPARE(child<QWidget>(form, moved[i])->y(), tops[i] + 159);
        QCOMPARE(child<QWidget>(form, u"Label13"_s)->y(), totalsTop);

        // The panel is shown once: a second press moves nothing further.
        QTest::mouseClick(child<QPushButton>(form, u"FlatButton1"_s), Qt::LeftButton);
        QCOMPARE(child<QWidget>(form, u"Label1"_s)->y(), tops[0] + 159);
    }

    void birthDateModeRepeatsTheInsult()
    {
        TestFolder folder;
        TForm1 form;
        auto *picker = child<QDateTimeEdit>(form, u"DateTimePicker1"_s);
        auto *mode = child<QCheckBox>(form, u"FlatCheckBox1"_s);
        QCOMPARE(picker->dateTime(), QDateTime(QDate(2002, 9, 17), QTime(14, 6, 57, 780)));
        QVERIFY(!picker->isVisibleTo(&form));
        mode->click();
        QVERIFY(picker->isVisibleTo(&form));

        child<QLineEdit>(form, u"Edit1"_s)->setText(u"Вася"_s);
        auto *press = child<QPushButton>(form, u"FlatButton3"_s);
        auto *memo = child<QPlainTextEdit>(form, u"FlatMemo1"_s);
        press->click();
        QCOMPARE(memo->toPlainText(), u"Кровавый Повелитель Дерьма Ты Вася, И Дурацкий Скунс"_s);
        memo->clear();
        press->click();
        QCOMPARE(memo->toPlainText(), u"Кровавый Повелитель Дерьма Ты Вася, И Дурацкий Скунс"_s);

        child<QRadioButton>(form, u"FlatRadioButton2"_s)->click();
        child<QLineEdit>(form, u"Edit1"_s)->setText(u"Маша"_s);
        child<QLineEdit>(form, u"Edit2"_s)->setText(u"Иванова"_s);
        press->click();
        QCOMPARE(memo->toPlainText(), u"Блудная Обезьяна Ты Иванова Маша"_s);

        // Another date keeps the picker's time of day.
        picker->setDate(QDate(1985, 3, 8));
        QCOMPARE(picker->time(), QTime(14, 6, 57, 780));
        mode->click();
        QVERIFY(!picker->isVisibleTo(&form));
    }

    void emptyNamesBecomeTy()
    {
        TestFolder folder;
        TForm1 form;
        child<QPushButton>(form, u"FlatButton3"_s)->click();
        QCOMPARE(child<QLineEdit>(form, u"Edit1"_s)->text(), u"ты"_s);
    }

    void noCheckedBaseIsRefused()
    {
        TestFolder folder;
        TForm1 form;
        auto *list = child<QListWidget>(form, u"CheckListBox1"_s);
        list->item(0)->setCheckState(Qt::Unchecked);
        child<QPushButton>(form, u"FlatButton3"_s)->click();
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::ErrorDialog);
        QCOMPARE(shown[0].caption, u"Error"_s);
        QCOMPARE(shown[0].text,
                 u"А как я, интересно,  сгенерирую ругательство, если я не имею ни \r\nодной базы данных?"_s);
        QVERIFY(!child<QWidget>(form, u"Panel1"_s)->isVisibleTo(&form));
    }

    void unreadableTemplatesKeepThePreviousInsult()
    {
        TestFolder folder;
        TForm1 form;
        auto *memo = child<QPlainTextEdit>(form, u"FlatMemo1"_s);
        child<QPushButton>(form, u"FlatButton3"_s)->click();
        const QString previous = memo->toPlainText();
        QVERIFY(QFile::remove(folder.path(u"Mask.txt"_s)));
        child<QPushButton>(form, u"FlatButton3"_s)->click();
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QCOMPARE(shown[0].text, u"Cannot open file "_s + folder.path(u"Mask.txt"_s));
        QCOMPARE(memo->toPlainText(), previous);
    }
};

QTEST_MAIN(GeneratorAreaTest)
#include "GeneratorAreaTest.moc"
