/*
 * Opens help pages through HelpWindow::showHelp() and checks what the user would then see. A test
 * reaches the window through HelpWindow::current() and the page through the text browser inside
 * it, then compares the chm: address, the text, the formats or the pictures. Links are followed
 * with real mouse clicks, so the whole way from the click to the new page is covered. All tests
 * share the one current window, and it is deleted after each of them so that the next starts with
 * none.
 */
#include "platform/gui/HelpWindow.h"
#include "platform/gui/ChmBrowser.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPixmap>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString helpFile = QStringLiteral(GRUMBEX_DATA_DIR "/Help/Grumbex.chm");
// A small help file of the tests: pages in windows-1251 with and without a meta charset, a page
// in UTF-8, a style sheet, and links inside the file, to a missing page and out of the file.
const QString testFile = QStringLiteral(GRUMBEX_MEDIA_TEST_DATA "/Test.chm");

// Finds the browser by its object name, so the window has to keep that name. Gives null when no
// window is open.
QTextBrowser *openBrowser()
{
    HelpWindow *window = HelpWindow::current();
    return window ? window->findChild<QTextBrowser *>(u"helpBrowser"_s) : nullptr;
}

// The fragment of the shown page that carries the text.
QTextFragment fragmentWith(QTextBrowser *browser, const QString &text, const QString &href = {})
{
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // A fragment is a run of text in one format, so a text that changes format midway is
            // not found. An empty href accepts any fragment, linked or not.
            if (fragment.text().contains(text) && (href.isEmpty() || fragment.charFormat().anchorHref() == href))
                return fragment;
        }
    }
    // An invalid fragment, which callers check with isValid() before they look at its format.
    return {};
}

// Clicks the link with the address as the user would, with the mouse on its text.
bool clickLink(QTextBrowser *browser, const QString &href)
{
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // The address is compared as the page writes it, not as resolved: "generator.htm"
            // matches, "chm:/generator.htm" does not.
            if (fragment.charFormat().anchorHref() != href)
                continue;
            QTextCursor cursor(browser->document());
            // The middle of the link keeps the click off its edges: a link at 100 with 9
            // characters is clicked at 104.
            cursor.setPosition(fragment.position() + fragment.length() / 2);
            browser->setTextCursor(cursor);
            // The click goes to a point of the viewport, so the link has to be scrolled into view
            // first, and cursorRect() is asked only after that.
            browser->ensureCursorVisible();
            QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->cursorRect(cursor).center());
            // True says that the click was sent. Whether a page opened is for the caller to check.
            return true;
        }
    }
    return false;
}

} // namespace

// Stands in for the desktop's web browser.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by name, so it has to stay a slot that takes one QUrl and match
    // the string given to setUrlHandler().
    void openUrl(const QUrl &url) { opened.append(url); }
};

class HelpWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each row of its data, also after a failure.
    // A window left over would spoil the tests that expect none.
    void cleanup();
    void showsTheIndexPageBesideTheMainWindow();
    void followsALinkToAnotherPage();
    void showsPicturesFromInsideTheFile();
    void decodesPagesByTheirCharset_data();
    void decodesPagesByTheirCharset();
    void readsStyleSheetsFromInsideTheFile();
    void linksThatLeaveTheFileGoToTheDesktop();
    void linksToMissingPagesLeaveThePage();
    void oneWindowIsReused();
    void refusesFilesItCannotShow_data();
    void refusesFilesItCannotShow();
    void closingTheWindowDeletesIt();
};

void HelpWindowTest::cleanup()
{
    delete HelpWindow::current();
}

void HelpWindowTest::showsTheIndexPageBesideTheMainWindow()
{
    // The help window becomes a child of this local widget and is destroyed with it at the end of
    // the test. cleanup() runs later and relies on current() being null by then.
    QWidget mainWindow;
    mainWindow.show();
    QVERIFY(HelpWindow::showHelp(helpFile, u"/Index.htm"_s, &mainWindow));
    HelpWindow *window = HelpWindow::current();
    QVERIFY(window);
    // It has a parent and is still a window of its own, not a part of the main window.
    QVERIFY(window->isWindow());
    QVERIFY(window->isVisible());
    QCOMPARE(window->parentWidget(), &mainWindow);
    // Together with the next two checks: the user can go on working in the main window while the
    // help is open.
    QCOMPARE(window->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(mainWindow.isEnabled());
    QCOMPARE(window->windowTitle(), u"Grumbex: справка"_s);

    QTextBrowser *browser = openBrowser();
    QVERIFY(browser);
    QCOMPARE(browser->source(), QUrl(u"chm:/Index.htm"_s));
    QVERIFY(browser->toPlainText().startsWith(u"Grumbex — генератор ругательств"_s));
    QCOMPARE(browser->documentTitle(), u"Grumbex — генератор ругательств"_s);
}

void HelpWindowTest::followsALinkToAnotherPage()
{
    QVERIFY(HelpWindow::showHelp(helpFile));
    QTextBrowser *browser = openBrowser();
    QVERIFY(browser);
    QVERIFY(clickLink(browser, u"generator.htm"_s));
    // The page may change only after the click has been handled, so this waits for it.
    QTRY_COMPARE(browser->source(), QUrl(u"chm:/generator.htm"_s));
    QVERIFY(browser->toPlainText().startsWith(u"Генератор ругательств"_s));
    // And on from there, then back.
    QVERIFY(clickLink(browser, u"editor.htm"_s));
    QTRY_COMPARE(browser->source(), QUrl(u"chm:/editor.htm"_s));
    QVERIFY(browser->toPlainText().startsWith(u"Редактор базы слов"_s));
    // The history is now index, generator, editor, so two steps back lead to the index page.
    browser->backward();
    browser->backward();
    QCOMPARE(browser->source(), QUrl(u"chm:/Index.htm"_s));
}

void HelpWindowTest::showsPicturesFromInsideTheFile()
{
    const struct
    {
        QString page;
        QString picture;
        QSize size;
    } cases[]
        = { { u"/Index.htm"_s, u"img/letter.png"_s, { 128, 128 } }, { u"/sync.htm"_s, u"img/dog.png"_s, { 96, 96 } } };
    for (const auto &c : cases) {
        QVERIFY(HelpWindow::showHelp(helpFile, c.page));
        QTextBrowser *browser = openBrowser();
        QVERIFY(browser);
        // The page names the picture, and the document gets its pixels from the help file.
        bool named = false;
        for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                named = named || it.fragment().charFormat().toImageFormat().name() == c.picture;
        }
        QVERIFY2(named, qPrintable(c.picture));
        const QVariant resource = browser->document()->resource(QTextDocument::ImageResource, QUrl(c.picture));
        // Raw bytes at first; once laid out, the picture the document made of them.
        QImage image;
        if (resource.userType() == QMetaType::QPixmap)
            image = resource.value<QPixmap>().toImage();
        else if (resource.userType() == QMetaType::QImage)
            image = resource.value<QImage>();
        else
            image = QImage::fromData(resource.toByteArray());
        // Bytes that are no picture give a null image of size 0 by 0, so this also fails when
        // decoding does.
        QCOMPARE(image.size(), c.size);
    }
}

void HelpWindowTest::decodesPagesByTheirCharset_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("text");
    QTest::newRow("windows-1251 by its meta tag") << u"/index.htm"_s << u"Проверочная страница"_s;
    QTest::newRow("UTF-8 by its meta tag") << u"/utf8.htm"_s << u"Страница в UTF-8: ёжик"_s;
    // Nothing in this page tells its charset, so the reader has to arrive at windows-1251 by
    // itself. Read as UTF-8, the Cyrillic letters would be lost and the comparison would fail.
    QTest::newRow("windows-1251 without a meta tag") << u"/plain.htm"_s << u"Страница без кодировки"_s;
}

void HelpWindowTest::decodesPagesByTheirCharset()
{
    QFETCH(QString, page);
    QFETCH(QString, text);
    QVERIFY(HelpWindow::showHelp(testFile, page));
    QVERIFY(openBrowser()->toPlainText().startsWith(text));
    // The title is the same for all three pages, whatever their charset.
    QCOMPARE(HelpWindow::current()->windowTitle(), u"Проверка справки"_s);
}

void HelpWindowTest::readsStyleSheetsFromInsideTheFile()
{
    QVERIFY(HelpWindow::showHelp(testFile, u"/index.htm"_s));
    const QTextFragment marked = fragmentWith(openBrowser(), u"Выделено стилем"_s);
    QVERIFY(marked.isValid());
    QCOMPARE(marked.charFormat().foreground().color(), QColor(255, 0, 0));
    // Text outside the styled part must not be red, which shows that the rule was applied to its
    // own element and not to the whole page.
    const QTextFragment plain = fragmentWith(openBrowser(), u"В UTF-8"_s);
    QVERIFY(plain.isValid());
    QVERIFY(plain.charFormat().foreground().color() != QColor(255, 0, 0));
}

void HelpWindowTest::linksThatLeaveTheFileGoToTheDesktop()
{
    UrlRecorder desktop;
    // The handler holds for the whole process while desktop is a local object, so it is removed
    // again below. Until then no real web browser is started.
    QDesktopServices::setUrlHandler(u"http"_s, &desktop, "openUrl");
    QVERIFY(HelpWindow::showHelp(testFile, u"/index.htm"_s));
    QTextBrowser *browser = openBrowser();
    QVERIFY(clickLink(browser, u"http://www.example.com/page"_s));
    QTRY_COMPARE(desktop.opened, (QList<QUrl> { QUrl(u"http://www.example.com/page"_s) }));
    // The outside page must not replace the help page.
    QCOMPARE(browser->source(), QUrl(u"chm:/index.htm"_s));
    QDesktopServices::unsetUrlHandler(u"http"_s);

    // The help viewer's own way of naming a page of a file stays inside the file.
    QVERIFY(clickLink(browser, u"ms-its:Test.chm::/plain.htm"_s));
    QTRY_COMPARE(browser->source(), QUrl(u"chm:/plain.htm"_s));
}

void HelpWindowTest::linksToMissingPagesLeaveThePage()
{
    QVERIFY(HelpWindow::showHelp(testFile, u"/index.htm"_s));
    QTextBrowser *browser = openBrowser();
    const QString before = browser->toPlainText();
    QVERIFY(clickLink(browser, u"missing.htm"_s));
    QCOMPARE(browser->source(), QUrl(u"chm:/index.htm"_s));
    QCOMPARE(browser->toPlainText(), before);
    // A link to a place on another page opens the page there.
    QVERIFY(clickLink(browser, u"plain.htm#end"_s));
    // The place after # stays in the address.
    QTRY_COMPARE(browser->source(), QUrl(u"chm:/plain.htm#end"_s));
}

void HelpWindowTest::oneWindowIsReused()
{
    QVERIFY(HelpWindow::showHelp(helpFile));
    HelpWindow *first = HelpWindow::current();
    QVERIFY(HelpWindow::showHelp(helpFile, u"/sync.htm"_s));
    QCOMPARE(HelpWindow::current(), first);
    QCOMPARE(openBrowser()->source(), QUrl(u"chm:/sync.htm"_s));
    // Another file in the same window, and a failed call leaves it as it was.
    QVERIFY(HelpWindow::showHelp(testFile, u"/utf8.htm"_s));
    QCOMPARE(HelpWindow::current(), first);
    // Both files use chm: addresses without a file name, so the text is what tells them apart.
    QVERIFY(openBrowser()->toPlainText().startsWith(u"Страница в UTF-8"_s));
    // This help file does open and lacks just the page, so the window may give up the old file
    // only once the new page has been found.
    QVERIFY(!HelpWindow::showHelp(helpFile, u"/Missing.htm"_s));
    QCOMPARE(HelpWindow::current(), first);
    QVERIFY(openBrowser()->toPlainText().startsWith(u"Страница в UTF-8"_s));
    // The same page of another file with the same name is read anew.
    QVERIFY(HelpWindow::showHelp(testFile, u"/index.htm"_s));
    QVERIFY(HelpWindow::showHelp(helpFile, u"/Index.htm"_s));
    QVERIFY(openBrowser()->toPlainText().startsWith(u"Grumbex — генератор ругательств"_s));
}

void HelpWindowTest::refusesFilesItCannotShow_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("page");
    QTest::newRow("missing file") << QStringLiteral(GRUMBEX_DATA_DIR "/Help/Missing.chm") << u"/Index.htm"_s;
    QTest::newRow("a clip") << QStringLiteral(GRUMBEX_DATA_DIR "/E-mail.avi") << u"/Index.htm"_s;
    QTest::newRow("a folder") << QStringLiteral(GRUMBEX_DATA_DIR "/Help") << u"/Index.htm"_s;
    QTest::newRow("no such page") << helpFile << u"/Missing.htm"_s;
    QTest::newRow("a folder inside") << helpFile << u"/img/"_s;
    // An empty page given on purpose is refused and does not fall back to the index page.
    QTest::newRow("no page") << helpFile << QString();
}

void HelpWindowTest::refusesFilesItCannotShow()
{
    QFETCH(QString, path);
    QFETCH(QString, page);
    QVERIFY(!HelpWindow::showHelp(path, page));
    // A refused first call must not leave an empty window behind.
    QVERIFY(!HelpWindow::current());
}

void HelpWindowTest::closingTheWindowDeletesIt()
{
    QVERIFY(HelpWindow::showHelp(helpFile));
    // The QPointer turns null when the window is destroyed, so it can be tested afterwards without
    // touching freed memory.
    QPointer<HelpWindow> window = HelpWindow::current();
    QVERIFY(window->close());
    // The deletion may come from the event loop after close() has returned, so this waits for it.
    QTRY_VERIFY(!window);
    QVERIFY(!HelpWindow::current());
    QVERIFY(HelpWindow::showHelp(helpFile));
    QVERIFY(HelpWindow::current());
}

// Creates the application object that widgets need and runs the tests. The moc file included after
// it defines the meta-objects of the two Q_OBJECT classes in this source.
QTEST_MAIN(HelpWindowTest)
#include "HelpWindowTest.moc"
