// The main window's synchronisation area: the step list, the gauge, the log and the buttons.

#include "app/TForm1.h"
#include "platform/gui/Anchors.h"
#include "platform/gui/Handler.h"
#include "platform/gui/Picture.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// The rectangles in createSyncArea are laid out for this size. Controls that reach the right side
// end at 505 (216 + 289, 8 + 497, 452 + 53), which leaves a margin of 8.
constexpr QSize designedSyncSize { 513, 378 };

// Hands back the pointer in its own type, so that one expression makes a control, places it and
// stores it in its member.
template<typename Widget>
Widget *syncControl(Widget *widget, const QString &name, const QRect &geometry, int edges)
{
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    Anchors::set(widget, edges, designedSyncSize);
    return widget;
}

} // namespace

// Panel4 must exist before the call: as the Qt parent of the controls made here, it deletes them
// with itself.
void TForm1::createSyncArea()
{
    QWidget *area = Panel4;
    using A = Anchors;

    FlatCheckListBox1
        = syncControl(new QListWidget(area), u"FlatCheckListBox1"_s, { 8, 8, 200, 196 }, A::Left | A::Top | A::Bottom);
    // The order matters: counted from zero, a row is the number of its step in the run, so rows 1
    // to 8 are the exchange and row 9 is the update check.
    const QStringList steps = { u"Соединение"_s, u"Загрузка масок"_s, u"Синхронизация масок"_s, u"Разгрузка масок"_s,
        u"Подготовка к синхронизации баз"_s, u"Получение списка баз"_s, u"Загрузка баз"_s, u"синхронизация баз"_s,
        u"Разгрузка баз"_s, u"Проверка обновления"_s, u"Завершение"_s };
    for (const QString &step : steps) {
        auto *item = new QListWidgetItem(step, FlatCheckListBox1);
        // This replaces the default flags, so the item is neither enabled nor selectable and a
        // click cannot tick it; code still can. The box is drawn only because a check state is set
        // next.
        item->setFlags(Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    FlatCheckListBox1->setEnabled(false);

    FlatMemo4 = syncControl(new QPlainTextEdit(area), u"FlatMemo4"_s, { 216, 8, 289, 196 }, A::All);
    FlatMemo4->setReadOnly(true);

    FlatGauge2
        = syncControl(new QProgressBar(area), u"FlatGauge2"_s, { 8, 212, 497, 17 }, A::Left | A::Right | A::Bottom);
    // The lowest value is -1, so the gauge is quite empty at rest, while 0 already stands one part
    // in 101 above the minimum.
    FlatGauge2->setRange(-1, 100);
    FlatGauge2->setValue(-1);
    FlatGauge2->setTextVisible(false);
    FlatGauge2->setStyleSheet(u"QProgressBar { border: 1px solid #336699; background: white; }"
                              u"QProgressBar::chunk { background: #336699; }"_s);

    FlatCheckBox2 = syncControl(
        new QCheckBox(u"Проверять обновление"_s, area), u"FlatCheckBox2"_s, { 8, 240, 240, 17 }, A::Left | A::Bottom);
    FlatCheckBox2->setChecked(true);
    FlatCheckBox2->setToolTip(u"Проверять наличие обновления программы..."_s);
    FlatCheckBox3 = syncControl(
        new QCheckBox(u"Проверять базы данных"_s, area), u"FlatCheckBox3"_s, { 8, 260, 240, 17 }, A::Left | A::Bottom);
    FlatCheckBox3->setChecked(true);
    FlatCheckBox3->setToolTip(u"Проверять наличие новых слов"_s);
    // Left unticked, as SyncRun::Options::askBases is false by default; the two boxes above start
    // ticked like their options.
    FlatCheckBox4 = syncControl(new QCheckBox(u"Спрашивать, какие синхронизировать"_s, area), u"FlatCheckBox4"_s,
        { 8, 280, 260, 17 }, A::Left | A::Bottom);
    FlatCheckBox4->setToolTip(u"Позволяет выбрать нужные Базы Данных для обновления."_s);

    FlatButton5 = syncControl(
        new QPushButton(u"Синхронизировать..."_s, area), u"FlatButton5"_s, { 8, 306, 180, 30 }, A::Left | A::Bottom);
    FlatButton6 = syncControl(
        new QPushButton(u"Отменить"_s, area), u"FlatButton6"_s, { 196, 306, 120, 30 }, A::Left | A::Bottom);
    FlatButton7 = syncControl(
        new QPushButton(u"Ввести инфу о себе"_s, area), u"FlatButton7"_s, { 8, 342, 180, 30 }, A::Left | A::Bottom);
    FlatButton8 = syncControl(
        new QPushButton(u"Настроить Proxy..."_s, area), u"FlatButton8"_s, { 196, 342, 120, 30 }, A::Left | A::Bottom);
    // The form is the context object, so the connection ends with it and the captured pointer is
    // not used afterwards.
    connect(FlatButton7, &QPushButton::clicked, this, [this] { runHandler(this, [this] { FlatButton7Click(); }); });
    Image10 = syncControl(new Picture(Picture::fromResource(u"Image9"_s, QSize(53, 30)), false, area), u"Image10"_s,
        { 452, 306, 53, 30 }, A::Right | A::Bottom);
}
