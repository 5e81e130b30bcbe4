// The main window's frame: the decoration, the side bar, switching the work areas, the help and
// the advertisement notice.

#include "app/TForm1.h"

#include "app/DefaultDataFiles.h"
#include "generator/gui/GeneratorArea.h"
#include "mail/gui/LetterArea.h"
#include "platform/GrumbexError.h"
#include "platform/ProgramFolder.h"
#include "platform/gui/Anchors.h"
#include "platform/gui/CursorTable.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/HaloLabel.h"
#include "platform/gui/Handler.h"
#include "platform/gui/HelpWindow.h"
#include "platform/gui/Picture.h"
#include "platform/gui/PictureButton.h"
#include "platform/gui/Place.h"
#include "platform/gui/RectShape.h"
#include "sync/gui/SyncArea.h"
#include "words/gui/EditorArea.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShortcut>

using namespace Qt::Literals::StringLiterals;

namespace {

Picture *framePicture(QWidget *parent, const QString &pictureName, QSize size, bool tiled = false)
{
    if (tiled) {
        // Strips repeat a small tile along their length.
        const QSize tile = size.width() > size.height() ? QSize(16, size.height()) : QSize(size.width(), 16);
        return new Picture(Picture::fromResource(pictureName, tile), true, parent);
    }
    return new Picture(Picture::fromResource(pictureName, size), false, parent);
}

// A picture that reacts to a click.
PictureButton *framePictureButton(QWidget *parent, const QString &pictureName, QSize size)
{
    return new PictureButton(Picture::fromResource(pictureName, size), parent);
}

} // namespace

void TForm1::createFrame()
{
    const Placer at(this, designedClientSize);
    const auto picture = [this, &at](const QString &name, const QRect &geometry, int edges = 0) {
        return at.put(framePicture(this, name, geometry.size()), name, geometry, edges);
    };
    const auto strip = [this, &at](const QString &name, const QString &tile, const QRect &geometry) {
        return at.put(framePicture(this, tile, geometry.size(), true), name, geometry);
    };

    Image2 = picture(u"Image2"_s, { 0, 0, 110, 120 });
    Shape1 = at.put(new RectShape(RectShape::Kind::Filled, QPalette::Highlight, this), u"Shape1"_s, { 69, 21, 96, 96 });
    const QString advertisement = u"Здесь могла бы быть ваша реклама!"_s;
    Image1
        = at.put(framePictureButton(this, u"Image1"_s, { 90, 90 }), u"Image1"_s, { 72, 24, 90, 90 }, 0, advertisement);
    Image1->setToolTip(advertisement);
    // Reached with Tab, after everything else (placeAreas()); a click does not move the focus.
    Image1->setFocusPolicy(Qt::TabFocus);
    connectHandler(Image1, &PictureButton::clicked, this, &TForm1::Image1Click);
    wiaTile2 = strip(u"wiaTile2"_s, u"Tile2"_s, { 110, 0, 163, 21 });
    Image4 = picture(u"Image4"_s, { 273, 0, 468, 21 }, Anchors::Top | Anchors::Right);
    wiaTile1 = strip(u"wiaTile1"_s, u"Tile1"_s, { 0, 120, 53, 225 });
    Image3 = picture(u"Image3"_s, { 0, 340, 53, 114 }, Anchors::Left | Anchors::Bottom);
    wiaTile3 = strip(u"wiaTile3"_s, u"Tile3"_s, { 53, 422, 687, 32 });
    Image7 = picture(u"Image7"_s, { 709, 419, 32, 35 }, Anchors::Right | Anchors::Bottom);
}

void TForm1::createSideBar()
{
    const Placer at(this, designedClientSize);
    // The first four items stand for the work areas: the one shown is checked, and Ctrl or Alt with
    // the item's number shows its area. The fifth opens the help, also with F1.
    const struct
    {
        PictureButton **picture;
        const char16_t *pictureName;
        int pictureTop;
        HaloLabel **label;
        const char16_t *labelName;
        QPoint labelPlace;
        const char16_t *caption;
        void (TForm1::*handler)();
        QKeySequence key;
        QKeySequence otherKey;
    } items[] = {
        { &Image5, u"Image5", 120, &YuSoftLabel1, u"YuSoftLabel1", { 56, 116 }, u"Генерировать ругательство",
            &TForm1::YuSoftLabel1Click, Qt::CTRL | Qt::Key_1, Qt::ALT | Qt::Key_1 },
        { &Image6, u"Image6", 180, &YuSoftLabel2, u"YuSoftLabel2", { 56, 178 }, u"Изменить базу данных",
            &TForm1::YuSoftLabel2Click, Qt::CTRL | Qt::Key_2, Qt::ALT | Qt::Key_2 },
        { &Image8, u"Image8", 240, &YuSoftLabel3, u"YuSoftLabel3", { 56, 231 }, u"Послать анонимку",
            &TForm1::YuSoftLabel3Click, Qt::CTRL | Qt::Key_3, Qt::ALT | Qt::Key_3 },
        { &Image9, u"Image9", 290, &YuSoftLabel4, u"YuSoftLabel4", { 55, 284 }, u"Синхронизация с интернетом",
            &TForm1::YuSoftLabel4Click, Qt::CTRL | Qt::Key_4, Qt::ALT | Qt::Key_4 },
        { &Image11, u"Image11", 340, &YuSoftLabel5, u"YuSoftLabel5", { 55, 340 }, u"Помощь", &TForm1::YuSoftLabel5Click,
            Qt::Key_F1, {} },
    };
    // One of the area items is checked at a time; the arrow keys move between them.
    auto *areaItems = new QButtonGroup(this);
    areaItems->setExclusive(true);
    for (const auto &item : items) {
        const QString pictureName = QString::fromUtf16(item.pictureName);
        const QString caption = QString::fromUtf16(item.caption);
        *item.picture = at.put(
            framePictureButton(this, pictureName, { 53, 30 }), pictureName, { 0, item.pictureTop, 53, 30 }, 0, caption);
        // The item's label is the one place of the item that Tab reaches.
        (*item.picture)->setFocusPolicy(Qt::NoFocus);
        HaloLabel *label = at.put(
            new HaloLabel(caption, this), QString::fromUtf16(item.labelName), QRect(item.labelPlace, QSize(165, 48)));
        *item.label = label;
        label->setShortcut(item.key);
        if (!item.otherKey.isEmpty()) {
            label->setCheckable(true);
            areaItems->addButton(label);
            connect(new QShortcut(item.otherKey, this), &QShortcut::activated, label, &QAbstractButton::click);
        }
        connectHandler(*item.picture, &PictureButton::clicked, this, item.handler);
        connectHandler(label, &HaloLabel::clicked, this, item.handler);
    }
}

void TForm1::createShortcuts()
{
    // Ctrl+Q ends the program as closing the window does. The side bar's keys are its items' own.
    connect(new QShortcut(Qt::CTRL | Qt::Key_Q, this), &QShortcut::activated, this, &QWidget::close);
}

void TForm1::placeAreas()
{
    const Placer at(this, designedClientSize);
    at.put(ScrollBox1, ScrollBox1->objectName(), { 232, 24, 508, 393 }, Anchors::All, u"Генератор ругательств"_s);
    at.put(Panel2, Panel2->objectName(), { 248, 24, 489, 396 }, Anchors::All, u"Редактор баз данных"_s);
    at.put(Panel3, Panel3->objectName(), { 224, 24, 513, 393 }, Anchors::All, u"Анонимное письмо"_s);
    at.put(Panel4, Panel4->objectName(), { 216, 32, 513, 378 }, Anchors::All, u"Синхронизация с интернетом"_s);
    showArea(ScrollBox1);

    // The strips and corner pictures stay above the work areas, and so do the side bar's captions,
    // whose longest lines reach a few pixels into the left margin of the areas.
    for (QWidget *above : std::initializer_list<QWidget *> {
             wiaTile3, Image7, YuSoftLabel1, YuSoftLabel2, YuSoftLabel3, YuSoftLabel4, YuSoftLabel5 })
        above->raise();

    // Tab goes through the side bar, then the shown area, and reaches the advertisement last.
    QWidget *last = this;
    while (last->nextInFocusChain() != this)
        last = last->nextInFocusChain();
    if (last != Image1)
        setTabOrder(last, Image1);
}

void TForm1::assignCursors()
{
    // Cursor 2 over whatever reacts to a click, cursor 1 over the advertisement picture, cursor 3
    // over the window and its passive controls; edit fields keep their text cursor.
    CursorTable &cursors = CursorTable::instance();
    cursors.applyCursor(this, 3);
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget == Image1)
            cursors.applyCursor(widget, 1);
        else if (qobject_cast<QAbstractButton *>(widget))
            cursors.applyCursor(widget, 2);
        else if (qobject_cast<QLabel *>(widget) || qobject_cast<Picture *>(widget) || qobject_cast<QFrame *>(widget)
            || qobject_cast<RectShape *>(widget) || qobject_cast<QProgressBar *>(widget)
            || qobject_cast<QAbstractItemView *>(widget->parentWidget()))
            cursors.applyCursor(widget, 3);
    }
    // Read-only memos show cursor 3 over their text as well.
    for (QPlainTextEdit *memo : findChildren<QPlainTextEdit *>()) {
        if (memo->isReadOnly())
            cursors.applyCursor(memo->viewport(), 3);
    }
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize()
{
    const int clientWidth = width();
    const int clientHeight = height();
    const int outerWidth = frameGeometry().width();
    wiaTile1->resize(wiaTile1->width(), clientHeight - Image2->height() - Image3->height());
    wiaTile2->resize(clientWidth - Image2->width() - Image4->width() + 1, wiaTile2->height());
    wiaTile3->resize(outerWidth - 61, wiaTile3->height());
    wiaTile3->move(wiaTile3->x(), clientHeight - wiaTile3->height());
}

void TForm1::showArea(QWidget *area)
{
    const std::pair<QWidget *, HaloLabel *> pages[] = { { ScrollBox1, YuSoftLabel1 }, { Panel2, YuSoftLabel2 },
        { Panel3, YuSoftLabel3 }, { Panel4, YuSoftLabel4 } };
    for (const auto &[each, item] : pages) {
        each->setVisible(each == area);
        if (each == area)
            item->setChecked(true);
    }
    Panel3->setClipActive(area == Panel3);
}

void TForm1::YuSoftLabel1Click()
{
    showArea(ScrollBox1);
}

void TForm1::YuSoftLabel2Click()
{
    showArea(Panel2);
}

void TForm1::YuSoftLabel3Click()
{
    showArea(Panel3);
    const QString insult = ScrollBox1->lastResult();
    if (!insult.isEmpty())
        Panel3->setLetterText(insult);
}

void TForm1::YuSoftLabel4Click()
{
    showArea(Panel4);
}

void TForm1::YuSoftLabel5Click()
{
    const QString helpFile = ProgramFolder::resolve(u"Help/Grumbex.chm"_s);
    const QString indexPage = u"/Index.htm"_s;
    if (HelpWindow::showHelp(helpFile, indexPage, this))
        return;
    // The help window is the program's own, so what failed is the file: missing or damaged. The
    // program carries a good copy of it.
    const QString problem = QFileInfo::exists(helpFile) ? u"Файл помощи %1 повреждён."_s.arg(helpFile)
                                                        : u"Файл помощи %1 не найден."_s.arg(helpFile);
    if (!Dialogs::question(this, u"Помощь"_s, problem + u"\r\nВосстановить его из копии, которая есть в программе?"_s))
        return;
    DefaultDataFiles::restore(u"Help/Grumbex.chm"_s);
    if (!HelpWindow::showHelp(ProgramFolder::resolve(u"Help/Grumbex.chm"_s), indexPage, this))
        throw GrumbexError(u"Не удаётся открыть файл помощи %1."_s.arg(helpFile));
}

void TForm1::Image1Click()
{
    const QString lineBreak = u"\n\r"_s;
    Dialogs::notice(this,
        u"Здесь могла бы быть ваша реклама!"_s + lineBreak + m_installation.authorEmail() + lineBreak
            + u"Пишите и все такое."_s + lineBreak + lineBreak + u"З.Ы. Но помните: утром деньги - вечером стулья."_s);
}
