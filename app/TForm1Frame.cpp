// The main window's frame: the decoration, the side bar, switching the work areas, the help and
// the advertisement notice.

#include "app/TForm1.h"
#include "platform/InstallSettings.h"
#include "platform/ProgramFolder.h"
#include "platform/gui/Anchors.h"
#include "platform/gui/ClipPlayer.h"
#include "platform/gui/CursorTable.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/HaloLabel.h"
#include "platform/gui/Handler.h"
#include "platform/gui/HelpWindow.h"
#include "platform/gui/Picture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>

using namespace Qt::Literals::StringLiterals;

namespace {

Picture *framePicture(
    QWidget *parent, const QString &name, const QRect &geometry, bool tiled = false, const QString &pictureName = {})
{
    QPixmap pixmap;
    if (tiled) {
        // Strips repeat a small tile along their length.
        const QSize tile
            = geometry.width() > geometry.height() ? QSize(16, geometry.height()) : QSize(geometry.width(), 16);
        pixmap = Picture::fromResource(pictureName, tile);
    } else {
        pixmap = Picture::fromResource(pictureName.isEmpty() ? name : pictureName, geometry.size());
    }
    auto *picture = new Picture(pixmap, tiled, parent);
    picture->setObjectName(name);
    picture->setGeometry(geometry);
    return picture;
}

QFrame *workPanel(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setGeometry(geometry);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    return panel;
}

} // namespace

void TForm1::createFrame()
{
    Image2 = framePicture(this, u"Image2"_s, { 0, 0, 110, 120 });
    Shape1 = new QFrame(this);
    Shape1->setObjectName(u"Shape1"_s);
    Shape1->setGeometry(69, 21, 96, 96);
    Shape1->setStyleSheet(u"QFrame#Shape1 { background: #336699; border: none; }"_s);
    Image1 = framePicture(this, u"Image1"_s, { 72, 24, 90, 90 });
    Image1->setToolTip(u"Здесь могла бы быть ваша реклама!"_s);
    connect(Image1, &Picture::clicked, this, [this] { runHandler(this, [this] { Image1Click(); }); });
    wiaTile2 = framePicture(this, u"wiaTile2"_s, { 110, 0, 163, 21 }, true, u"Tile2"_s);
    Image4 = framePicture(this, u"Image4"_s, { 273, 0, 468, 21 });
    wiaTile1 = framePicture(this, u"wiaTile1"_s, { 0, 120, 53, 225 }, true, u"Tile1"_s);
    Image3 = framePicture(this, u"Image3"_s, { 0, 340, 53, 114 });
    wiaTile3 = framePicture(this, u"wiaTile3"_s, { 53, 422, 687, 32 }, true, u"Tile3"_s);
    Image7 = framePicture(this, u"Image7"_s, { 709, 419, 32, 35 });

    Anchors::set(Image4, Anchors::Top | Anchors::Right, designedClientSize);
    Anchors::set(Image3, Anchors::Left | Anchors::Bottom, designedClientSize);
    Anchors::set(Image7, Anchors::Right | Anchors::Bottom, designedClientSize);

    createSideBar();

    createGeneratorArea();
    Panel2 = workPanel(this, u"Panel2"_s, { 248, 24, 489, 396 });
    createEditorArea();
    Panel3 = workPanel(this, u"Panel3"_s, { 224, 24, 513, 393 });
    createLetterArea();
    Panel4 = workPanel(this, u"Panel4"_s, { 216, 32, 513, 378 });
    createSyncArea();
    for (QWidget *area : { static_cast<QWidget *>(ScrollBox1), static_cast<QWidget *>(Panel2),
             static_cast<QWidget *>(Panel3), static_cast<QWidget *>(Panel4) })
        Anchors::set(area, Anchors::All, designedClientSize);
    showArea(ScrollBox1);

    // The strips and corner pictures stay above the work areas.
    for (QWidget *decoration : { static_cast<QWidget *>(wiaTile3), static_cast<QWidget *>(Image7) })
        decoration->raise();
}

void TForm1::assignCursors()
{
    // Cursor 2 over whatever reacts to a click, cursor 1 over the advertisement picture, cursor 3
    // over the window and its passive controls; edit fields keep their text cursor.
    CursorTable &cursors = CursorTable::instance();
    const QList<Picture *> sideBarPictures = { Image5, Image6, Image8, Image9, Image11 };
    cursors.applyCursor(this, 3);
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget == Image1)
            cursors.applyCursor(widget, 1);
        else if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<HaloLabel *>(widget)
            || sideBarPictures.contains(widget))
            cursors.applyCursor(widget, 2);
        else if (qobject_cast<QLabel *>(widget) || qobject_cast<Picture *>(widget) || qobject_cast<QFrame *>(widget)
            || qobject_cast<QProgressBar *>(widget) || qobject_cast<QAbstractItemView *>(widget->parentWidget()))
            cursors.applyCursor(widget, 3);
    }
    // Read-only memos show cursor 3 over their text as well.
    for (QPlainTextEdit *memo : findChildren<QPlainTextEdit *>()) {
        if (memo->isReadOnly())
            cursors.applyCursor(memo->viewport(), 3);
    }
}

void TForm1::createSideBar()
{
    const struct
    {
        Picture **picture;
        const char16_t *pictureName;
        int pictureTop;
        HaloLabel **label;
        const char16_t *labelName;
        QPoint labelPlace;
        const char16_t *caption;
        void (TForm1::*handler)();
    } items[] = {
        { &Image5, u"Image5", 120, &YuSoftLabel1, u"YuSoftLabel1", { 56, 116 }, u"Генерировать ругательство",
            &TForm1::YuSoftLabel1Click },
        { &Image6, u"Image6", 180, &YuSoftLabel2, u"YuSoftLabel2", { 56, 178 }, u"Изменить базу данных",
            &TForm1::YuSoftLabel2Click },
        { &Image8, u"Image8", 240, &YuSoftLabel3, u"YuSoftLabel3", { 56, 231 }, u"Послать анонимку",
            &TForm1::YuSoftLabel3Click },
        { &Image9, u"Image9", 290, &YuSoftLabel4, u"YuSoftLabel4", { 55, 284 }, u"Синхронизация с интернетом",
            &TForm1::YuSoftLabel4Click },
        { &Image11, u"Image11", 340, &YuSoftLabel5, u"YuSoftLabel5", { 55, 340 }, u"Помощь",
            &TForm1::YuSoftLabel5Click },
    };
    for (const auto &item : items) {
        const auto handler = item.handler;
        const auto run = [this, handler] { runHandler(this, [this, handler] { (this->*handler)(); }); };
        *item.picture = framePicture(this, QString::fromUtf16(item.pictureName), { 0, item.pictureTop, 53, 30 });
        *item.label = new HaloLabel(QString::fromUtf16(item.caption), this);
        (*item.label)->setObjectName(QString::fromUtf16(item.labelName));
        (*item.label)->setGeometry(QRect(item.labelPlace, QSize(165, 48)));
        connect(*item.picture, &Picture::clicked, this, run);
        connect(*item.label, &HaloLabel::clicked, this, run);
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
    for (QWidget *each : { static_cast<QWidget *>(ScrollBox1), static_cast<QWidget *>(Panel2),
             static_cast<QWidget *>(Panel3), static_cast<QWidget *>(Panel4) })
        each->setVisible(each == area);
    Animate1->setActive(area == Panel3);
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
    if (!FlatMemo1->toPlainText().isEmpty())
        FlatMemo2->setPlainText(FlatMemo1->toPlainText());
}

void TForm1::YuSoftLabel4Click()
{
    showArea(Panel4);
}

void TForm1::YuSoftLabel5Click()
{
    if (!HelpWindow::showHelp(ProgramFolder::resolve(u"Help/Grumbex.chm"_s), u"/Index.htm"_s, this)) {
        Dialogs::messageBox(this, u"Немогу запустить файл помощи. Проверьте правильность установки Windows"_s,
            u"Не найду hh.exe!"_s, Dialogs::Icon::Error);
    }
}

void TForm1::Image1Click()
{
    const QString lineBreak = u"\n\r"_s;
    Dialogs::notice(this,
        u"Здесь могла бы быть ваша реклама!"_s + lineBreak + InstallSettings::authorEmail() + lineBreak
            + u"Пишите и все такое."_s + lineBreak + lineBreak + u"З.Ы. Но помните: утром деньги - вечером стулья."_s);
}
