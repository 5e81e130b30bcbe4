#include "sync/gui/SyncArea.h"

#include "platform/SettingsStore.h"
#include "platform/gui/Anchors.h"
#include "platform/gui/Handler.h"
#include "platform/gui/Look.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Place.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QSize designedSyncSize { 513, 378 };

} // namespace

SyncArea::SyncArea(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"Panel4"_s);
    setFrameShape(QFrame::NoFrame);
    Look::paintWhite(this);
    resize(designedSyncSize);
    createControls();
}

void SyncArea::createControls()
{
    using A = Anchors;
    const Placer at(this, designedSyncSize);

    FlatCheckListBox1 = at.put(new QListWidget(this), u"FlatCheckListBox1"_s, { 8, 8, 200, 196 },
        A::Left | A::Top | A::Bottom, u"Шаги синхронизации"_s);
    const QStringList steps = { u"Соединение"_s, u"Загрузка масок"_s, u"Синхронизация масок"_s, u"Разгрузка масок"_s,
        u"Подготовка к синхронизации баз"_s, u"Получение списка баз"_s, u"Загрузка баз"_s, u"синхронизация баз"_s,
        u"Разгрузка баз"_s, u"Проверка обновления"_s, u"Завершение"_s };
    for (const QString &step : steps) {
        auto *item = new QListWidgetItem(step, FlatCheckListBox1);
        item->setFlags(Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    FlatCheckListBox1->setEnabled(false);

    FlatMemo4
        = at.put(new QPlainTextEdit(this), u"FlatMemo4"_s, { 216, 8, 289, 196 }, A::All, u"Журнал синхронизации"_s);
    FlatMemo4->setReadOnly(true);

    FlatGauge2 = at.put(new QProgressBar(this), u"FlatGauge2"_s, { 8, 212, 497, 17 }, A::Left | A::Right | A::Bottom,
        u"Ход синхронизации"_s);
    FlatGauge2->setRange(-1, 100);
    FlatGauge2->setValue(-1);
    Look::styleGauge(FlatGauge2);

    FlatCheckBox2 = at.put(
        new QCheckBox(u"Проверять обновление"_s, this), u"FlatCheckBox2"_s, { 8, 240, 240, 17 }, A::Left | A::Bottom);
    FlatCheckBox2->setChecked(true);
    FlatCheckBox2->setToolTip(u"Проверять наличие обновления программы..."_s);
    FlatCheckBox3 = at.put(
        new QCheckBox(u"Проверять базы данных"_s, this), u"FlatCheckBox3"_s, { 8, 260, 240, 17 }, A::Left | A::Bottom);
    FlatCheckBox3->setChecked(true);
    FlatCheckBox3->setToolTip(u"Проверять наличие новых слов"_s);
    FlatCheckBox4 = at.put(new QCheckBox(u"Спрашивать, какие синхронизировать"_s, this), u"FlatCheckBox4"_s,
        { 8, 280, 260, 17 }, A::Left | A::Bottom);
    FlatCheckBox4->setToolTip(u"Позволяет выбрать нужные Базы Данных для обновления."_s);

    FlatButton5 = at.put(
        new QPushButton(u"Синхронизировать..."_s, this), u"FlatButton5"_s, { 8, 306, 180, 30 }, A::Left | A::Bottom);
    FlatButton6
        = at.put(new QPushButton(u"Отменить"_s, this), u"FlatButton6"_s, { 196, 306, 120, 30 }, A::Left | A::Bottom);
    FlatButton7 = at.put(
        new QPushButton(u"Ввести инфу о себе"_s, this), u"FlatButton7"_s, { 8, 342, 180, 30 }, A::Left | A::Bottom);
    FlatButton8 = at.put(
        new QPushButton(u"Настроить Proxy..."_s, this), u"FlatButton8"_s, { 196, 342, 120, 30 }, A::Left | A::Bottom);
    connectHandler(FlatButton7, &QPushButton::clicked, this, &SyncArea::FlatButton7Click);
    Image10 = at.put(new Picture(Picture::fromResource(u"Image9"_s, QSize(53, 30)), false, this), u"Image10"_s,
        { 452, 306, 53, 30 }, A::Right | A::Bottom, u"Передача"_s);
}

void SyncArea::applyStoredProxy(const SettingsKey &programKey)
{
    if (programKey.valueExists(u"Proxy"_s) && programKey.readBool(u"Proxy"_s)) {
        m_ftpProxy.host = programKey.readString(u"Proxy Host"_s);
        m_ftpProxy.port = programKey.readInteger(u"Proxy Port"_s);
    }
}

void SyncArea::setSyncEnabled(bool enabled)
{
    FlatButton5->setEnabled(enabled);
}

void SyncArea::FlatButton7Click()
{
    emit profileRequested();
}
