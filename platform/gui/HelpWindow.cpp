/*
 * Shows pages of a compiled help file in a single window that later calls reuse while it is open.
 * showHelp() opens the file and looks for the page first, then makes the window or takes the open
 * one, hands the file to the browser and shows the page. The toolbar drives the browser's history,
 * and the browser's signals come back to enable the buttons and renew the caption through
 * updateTitle().
 */
#include "platform/gui/HelpWindow.h"

#include "platform/Cp1251.h"
#include "platform/gui/ChmBrowser.h"
#include "platform/gui/KeyboardHabits.h"
#include "platform/gui/Look.h"

#include <QAction>
#include <QPointer>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns null by itself once the window is deleted, which closing it brings about, so the next
// showHelp() makes a new one.
QPointer<HelpWindow> openWindow;

// The title the help project gave the file: entry 3 of the internal file "#SYSTEM", a list of
// (code, length, data) entries after a 4-byte version. Russian help files keep it in cp1251.
QString fileTitle(ChmFile &file)
{
    const std::optional<QByteArray> system = file.read(u"/#SYSTEM"_s);
    if (!system)
        return {};
    const QByteArray &d = *system;
    qsizetype pos = 4;
    while (pos + 4 <= d.size()) {
        // Numbers are stored low byte first: 03 00 05 00 is code 3 with length 5. The casts keep
        // bytes from 0x80 up from turning negative where char is signed.
        const int code = quint8(d[pos]) | quint8(d[pos + 1]) << 8;
        const qsizetype length = quint8(d[pos + 2]) | quint8(d[pos + 3]) << 8;
        pos += 4;
        // A length running past the end of the data stops the search, and the title stays empty.
        if (length > d.size() - pos)
            break;
        if (code == 3) {
            QByteArray title = d.mid(pos, length);
            const qsizetype end = title.indexOf('\0');
            return Cp1251::decode(end >= 0 ? title.left(end) : title).trimmed();
        }
        pos += length;
    }
    return {};
}

} // namespace

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_browser(new ChmBrowser(this))
{
    setObjectName(u"HelpWindow"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    // The pages are written for the program's light colours.
    Look::usePalette(this);
    KeyboardHabits::install(this);
    connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this, &QWidget::close);
    m_browser->setObjectName(u"helpBrowser"_s);

    auto *tools = new QToolBar(this);
    QAction *back = tools->addAction(style()->standardIcon(QStyle::SP_ArrowBack), u"Назад"_s);
    QAction *forward = tools->addAction(style()->standardIcon(QStyle::SP_ArrowForward), u"Вперёд"_s);
    QAction *home = tools->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), u"Начало"_s);
    back->setShortcut(QKeySequence::Back);
    forward->setShortcut(QKeySequence::Forward);
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(home, &QAction::triggered, m_browser, &QTextBrowser::home);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::updateTitle);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(m_browser);
    resize(800, 600);
}

bool HelpWindow::showHelp(const QString &chmPath, const QString &page, QWidget *parent)
{
    auto file = std::make_unique<ChmFile>();
    // Both checks come before the window is touched, so on false an open window keeps its file and
    // page.
    if (!file->open(chmPath) || !file->exists(page))
        return false;
    // Read now, as the file is moved into the browser below.
    const QString title = fileTitle(*file);

    // The parent argument counts only when the window is made; a reused window keeps its first
    // parent.
    HelpWindow *window = openWindow;
    const bool isNew = !window;
    if (isNew) {
        window = new HelpWindow(parent);
        openWindow = window;
    }
    window->m_fileTitle = title;
    window->m_browser->setChmFile(std::move(file));
    window->m_browser->showPage(page);
    // Called outright, so the new file title reaches the caption whether or not showPage() made
    // the browser emit sourceChanged().
    window->updateTitle();
    if (isNew) {
        window->showMaximized();
    } else {
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    }
    return true;
}

HelpWindow *HelpWindow::current()
{
    return openWindow;
}

void HelpWindow::updateTitle()
{
    // Without a title from the file, the caption follows the title of the page shown.
    setWindowTitle(m_fileTitle.isEmpty() ? m_browser->documentTitle() : m_fileTitle);
}
