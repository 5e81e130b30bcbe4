/*
 * Checks the text that modal boxes show and the text that test mode records. A modal call blocks
 * until its box closes, so a NextBox has to exist before the call: its timer fires inside the
 * box's event loop, copies the text and closes the box, which lets the call return. The line break
 * rows go through every kind of box listed in the test, with test mode off; the last test turns it
 * on and takes the record instead.
 */
#include "platform/gui/Dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The text shown by the next box that opens modally, which is then closed.
class NextBox
{
public:
    // The timer repeats: a tick that finds no message or input box leaves it running, and the
    // first such box stops it. One object therefore serves one box.
    NextBox()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                m_text = box->text();
                // The result code is passed directly, so the box closes whichever buttons it has.
                box->done(QMessageBox::No);
            } else if (auto *input = qobject_cast<QInputDialog *>(modal)) {
                m_text = input->labelText();
                input->reject();
            } else {
                return;
            }
            m_timer.stop();
        });
        m_timer.start();
    }

    // Stays empty until a box has been caught.
    const QString &text() const { return m_text; }

private:
    QTimer m_timer;
    QString m_text;
};

const QString advertisement = u"Здесь могла бы быть ваша реклама!\n\rauthor@example.org\n\rПишите и все такое.\n\r\n\r"
                              u"З.Ы. Но помните: утром деньги - вечером стулья."_s;

} // namespace

class DialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { Dialogs::setTestMode(false); }
    // Runs even after a failed test, so test mode cannot leak into the next one.
    void cleanup() { Dialogs::setTestMode(false); }

    // Every line break shows as one, however the message writes it.
    void lineBreaksShowOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("LF CR") << u"Одна\n\rДве"_s << u"Одна\nДве"_s;
        // Pairs are taken from the left: LF CR LF CR is two breaks and shows as two LF. Taking the
        // CR LF in the middle as a pair would make three.
        QTest::newRow("LF CR twice, an empty line") << advertisement
                                                    << u"Здесь могла бы быть ваша реклама!\nauthor@example.org\n"
                                                       u"Пишите и все такое.\n\nЗ.Ы. Но помните: утром деньги - "
                                                       u"вечером стулья."_s;
        QTest::newRow("CR LF") << u"А как я?\r\nНикак."_s << u"А как я?\nНикак."_s;
        QTest::newRow("CR LF twice") << u"a\r\n\r\nb"_s << u"a\n\nb"_s;
        QTest::newRow("lone CR and LF") << u"a\rb\nc"_s << u"a\nb\nc"_s;
        QTest::newRow("LF LF") << u"a\n\nb"_s << u"a\n\nb"_s;
        QTest::newRow("break at the end") << u"a\n\r"_s << u"a\n"_s;
    }

    void lineBreaksShowOnce()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const QList<std::function<void()>> boxes = {
            [&text] { Dialogs::notice(nullptr, text); },
            [&text] { Dialogs::errorBox(nullptr, text); },
            [&text] { Dialogs::errorDialog(nullptr, text); },
            [&text] { Dialogs::messageBox(nullptr, text, u"Caption"_s, Dialogs::Icon::Error); },
            [&text] { Dialogs::question(nullptr, u"Caption"_s, text); },
            [&text] { Dialogs::inputBox(nullptr, u"Caption"_s, text, u"default"_s); },
        };
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            // A new catcher for each box, since the timer of the last one has stopped and its text
            // would still be there.
            NextBox next;
            boxes[i]();
            QVERIFY2(next.text() == shown, qPrintable(u"box %1 shows \"%2\""_s.arg(i).arg(next.text())));
        }
    }

    // Test mode records the text as the program gave it.
    void testModeKeepsTheText()
    {
        // No NextBox is needed here: in test mode the call has to return by itself, as nothing
        // would close a box.
        Dialogs::setTestMode(true);
        Dialogs::notice(nullptr, advertisement);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, advertisement);
    }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
