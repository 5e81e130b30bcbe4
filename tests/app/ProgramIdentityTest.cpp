/*
 * Checks that the program's icon can be drawn at six sizes and that windows pick up the
 * application-wide window icon. One test reads the corner and middle pixels of each size. The
 * other sets the icon on QApplication first, then compares cache keys on the profile dialog, the
 * main window and a server dialog. Test mode lasts for one test at a time, and cleanup also clears
 * the application icon, which is shared state.
 */
#include "app/ProgramIdentity.h"
#include "TestFolder.h"
#include "app/TForm1.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/TForm3.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

class ProgramIdentityTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { Dialogs::setTestMode(true); }
    void cleanup()
    {
        Dialogs::setTestMode(false);
        QApplication::setWindowIcon(QIcon());
    }

    void iconIsDrawnAtEverySize()
    {
        TestFolder folder; // a program folder with nothing in it: the icon is inside the program
        const QIcon icon = ProgramIdentity::icon();
        const QList<QSize> expected { { 16, 16 }, { 32, 32 }, { 48, 48 }, { 64, 64 }, { 128, 128 }, { 256, 256 } };
        QList<QSize> sizes = icon.availableSizes();
        // Sorting by width makes the list comparison independent of the order in which the icon
        // reports its sizes.
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(sizes, expected);
        for (const QSize &size : expected) {
            const QImage picture = icon.pixmap(size).toImage();
            QCOMPARE(picture.size(), size);
            // The rounded corner stays transparent; the middle is opaque.
            QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(picture.pixel(size.width() / 2, size.height() / 2)), 255);
        }
    }

    void everyWindowCarriesTheIcon()
    {
        QApplication::setWindowIcon(ProgramIdentity::icon());
        const qint64 programIcon = QApplication::windowIcon().cacheKey();
        TestFolder folder;
        // No profile is stored, so start-up shows the profile dialog.
        qint64 profileDialogIcon = 0;
        // The handler must be queued before the form exists, because the dialog opens inside the
        // form's constructor. If it never runs, or the name check returns early, the key stays 0.
        Dialogs::queueDialogHandler([&profileDialogIcon](QDialog *dialog) {
            QCOMPARE(dialog->objectName(), u"Form2"_s);
            profileDialogIcon = dialog->windowIcon().cacheKey();
        });
        TForm1 form;
        QCOMPARE(profileDialogIcon, programIcon);
        QCOMPARE(form.windowIcon().cacheKey(), programIcon);
        const TForm3 serverDialog(u"smtp.example.org"_s, &form);
        QCOMPARE(serverDialog.windowIcon().cacheKey(), programIcon);
    }
};

QTEST_MAIN(ProgramIdentityTest)
#include "ProgramIdentityTest.moc"
