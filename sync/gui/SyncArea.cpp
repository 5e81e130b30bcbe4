#include "sync/gui/SyncArea.h"

#include "mail/gui/ServerDialog.h"
#include "mail/gui/TForm3.h"
#include "platform/IniFile.h"
#include "platform/InstallSettings.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/gui/Anchors.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Handler.h"
#include "platform/gui/Look.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Place.h"
#include "sync/FtpClient.h"
#include "sync/SyncProgress.h"
#include "sync/SyncRun.h"
#include "sync/gui/TForm4.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QSize designedSyncSize { 513, 378 };

// The gauge is drawn again at most this often while a transfer moves it.
constexpr int gaugeRepaintMs = 40;

// The port of the proxy field; 23 when it holds no whole number.
int proxyPort(const QString &text)
{
    return IniFile::parseInteger(text.trimmed()).value_or(23);
}

Dialogs::Icon dialogIcon(SyncRun::Icon icon)
{
    switch (icon) {
    case SyncRun::Icon::Information:
        return Dialogs::Icon::Information;
    case SyncRun::Icon::Warning:
        return Dialogs::Icon::Warning;
    case SyncRun::Icon::Error:
        return Dialogs::Icon::Error;
    case SyncRun::Icon::None:
        break;
    }
    return Dialogs::Icon::None;
}

} // namespace

SyncArea::SyncArea(BaseCatalogue *catalogue, ServerDialog *serverDialog, const SettingsStore &store, QWidget *parent)
    : QFrame(parent)
    , m_catalogue(catalogue)
    , m_serverDialog(serverDialog)
    , m_store(store)
{
    setObjectName(u"Panel4"_s);
    setFrameShape(QFrame::NoFrame);
    Look::paintWhite(this);
    resize(designedSyncSize);
    createControls();

    NMFTP1 = new FtpClient(this);
    NMFTP1->setObjectName(u"NMFTP1"_s);
    m_progress = new SyncProgress(this);
    m_run = new SyncRun(NMFTP1, m_catalogue, m_store, m_progress, this);
    m_gaugeTimer = new QTimer(this);
    m_gaugeTimer->setSingleShot(true);
    connect(m_gaugeTimer, &QTimer::timeout, this, &SyncArea::showGauge);
    connect(m_progress, &SyncProgress::stepsChanged, this, &SyncArea::showSteps);
    connect(m_progress, &SyncProgress::gaugeChanged, this, &SyncArea::showGaugeSoon);
    connect(m_progress, &SyncProgress::logReplaced, this, &SyncArea::replaceLog);
    connect(m_progress, &SyncProgress::logAppended, this, &SyncArea::appendToLog);
    showSteps();
    showGauge();
}

SyncArea::~SyncArea() = default;

void SyncArea::createControls()
{
    using A = Anchors;
    const Placer at(this, designedSyncSize);

    FlatCheckListBox1 = at.put(new QListWidget(this), u"FlatCheckListBox1"_s, { 8, 8, 200, 196 },
        A::Left | A::Top | A::Bottom, u"Шаги синхронизации"_s);
    for (const QString &step : SyncProgress::stepCaptions()) {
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
    Look::styleGauge(FlatGauge2);

    FlatCheckBox2 = at.put(
        new QCheckBox(u"Проверять &обновление"_s, this), u"FlatCheckBox2"_s, { 8, 240, 240, 17 }, A::Left | A::Bottom);
    FlatCheckBox2->setChecked(true);
    FlatCheckBox2->setToolTip(u"Проверять наличие обновления программы..."_s);
    FlatCheckBox3 = at.put(
        new QCheckBox(u"Проверять &базы данных"_s, this), u"FlatCheckBox3"_s, { 8, 260, 240, 17 }, A::Left | A::Bottom);
    FlatCheckBox3->setChecked(true);
    FlatCheckBox3->setToolTip(u"Проверять наличие новых слов"_s);
    FlatCheckBox4 = at.put(new QCheckBox(u"Спрашивать, &какие синхронизировать"_s, this), u"FlatCheckBox4"_s,
        { 8, 280, 260, 17 }, A::Left | A::Bottom);
    FlatCheckBox4->setToolTip(u"Позволяет выбрать нужные Базы Данных для обновления."_s);

    FlatButton5 = at.put(
        new QPushButton(u"&Синхронизировать..."_s, this), u"FlatButton5"_s, { 8, 306, 180, 30 }, A::Left | A::Bottom);
    FlatButton6
        = at.put(new QPushButton(u"О&тменить"_s, this), u"FlatButton6"_s, { 196, 306, 120, 30 }, A::Left | A::Bottom);
    FlatButton7 = at.put(
        new QPushButton(u"&Ввести инфу о себе"_s, this), u"FlatButton7"_s, { 8, 342, 180, 30 }, A::Left | A::Bottom);
    FlatButton8 = at.put(
        new QPushButton(u"&Настроить Proxy..."_s, this), u"FlatButton8"_s, { 196, 342, 120, 30 }, A::Left | A::Bottom);
    Image10 = at.put(new Picture(Picture::fromResource(u"Image9"_s, QSize(53, 30)), false, this), u"Image10"_s,
        { 452, 306, 53, 30 }, A::Right | A::Bottom, u"Передача"_s);

    connectHandler(FlatButton5, &QPushButton::clicked, this, &SyncArea::FlatButton5Click);
    connectHandler(FlatButton6, &QPushButton::clicked, this, &SyncArea::FlatButton6Click);
    connectHandler(FlatButton7, &QPushButton::clicked, this, &SyncArea::FlatButton7Click);
    connectHandler(FlatButton8, &QPushButton::clicked, this, &SyncArea::FlatButton8Click);
}

void SyncArea::setUpFtpClient()
{
    NMFTP1->setHost(InstallSettings::ftpHost());
    NMFTP1->setPort(InstallSettings::ftpPort());
    NMFTP1->setUserId(InstallSettings::ftpUser());
    NMFTP1->setPassword(InstallSettings::ftpPassword());
}

void SyncArea::applyStoredProxy(const SettingsKey &programKey)
{
    if (programKey.valueExists(u"Proxy"_s) && programKey.readBool(u"Proxy"_s)) {
        // Read in this order: a value of the wrong type ends start-up at the first one.
        const QString host = programKey.readString(u"Proxy Host"_s);
        const int port = programKey.readInteger(u"Proxy Port"_s);
        NMFTP1->setProxy(host, port);
    }
}

void SyncArea::setSyncEnabled(bool enabled)
{
    m_syncAllowed = enabled;
    FlatButton5->setEnabled(enabled && !m_run->isRunning());
}

void SyncArea::FlatButton5Click()
{
    if (m_run->isRunning())
        return;
    const QPointer<SyncArea> alive(this);
    FlatButton5->setEnabled(false);
    const auto over = qScopeGuard([this, alive] {
        if (!alive)
            return;
        FlatButton5->setEnabled(m_syncAllowed);
        showGauge();
    });
    const SyncRun::Options options { FlatCheckBox2->isChecked(), FlatCheckBox3->isChecked(),
        FlatCheckBox4->isChecked() };
    const SyncRun::Prompts prompts {
        [this](const QString &text, SyncRun::Icon icon) {
            showGauge();
            Dialogs::messageBox(this, text, QString(), dialogIcon(icon));
        },
        [this](const QString &caption, const QString &text) {
            showGauge();
            return Dialogs::question(this, caption, text);
        },
        [this](const QString &caption, const QString &text) {
            Dialogs::messageBox(this, text, caption, Dialogs::Icon::Information);
        },
        [this](QList<SyncExchange::BaseEntry> &entries) {
            if (!m_form4)
                m_form4 = new TForm4(window());
            return m_form4->choose(entries);
        },
    };
    m_run->run(options, prompts);
    if (alive && m_run->endRequested())
        emit programEndRequested();
}

void SyncArea::FlatButton6Click()
{
    m_run->cancel();
}

void SyncArea::FlatButton7Click()
{
    emit profileRequested();
}

void SyncArea::FlatButton8Click()
{
    TForm3 *dialog = m_serverDialog->get();
    dialog->setFtpProxyMode(true);
    const auto showWhole = qScopeGuard([dialog] { dialog->setFtpProxyMode(false); });
    dialog->setResult(0);
    if (Dialogs::execModal(dialog) != QDialog::Accepted)
        return;
    const bool useProxy = dialog->proxyChecked();
    const QString host = dialog->proxyHost();
    const int port = proxyPort(dialog->proxyPortText());
    NMFTP1->setProxy(useProxy ? host : QString(), port);
    if (std::optional<SettingsKey> key = m_store.openKey(SettingsKeys::program(), true)) {
        key->writeBool(u"Proxy"_s, useProxy);
        key->writeString(u"Proxy Host"_s, host);
        key->writeInteger(u"Proxy Port"_s, port);
    }
}

void SyncArea::showSteps()
{
    for (int step = 0; step < SyncProgress::stepCount; ++step) {
        QListWidgetItem *item = FlatCheckListBox1->item(step);
        item->setCheckState(m_progress->isDone(step) ? Qt::Checked : Qt::Unchecked);
        item->setSelected(step == m_progress->highlighted());
    }
    FlatCheckListBox1->setCurrentRow(m_progress->highlighted(), QItemSelectionModel::ClearAndSelect);
}

void SyncArea::showGaugeSoon()
{
    if (m_gaugeTimer->isActive())
        return;
    if (!m_gaugeShown.isValid() || m_gaugeShown.elapsed() >= gaugeRepaintMs)
        showGauge();
    else
        m_gaugeTimer->start(gaugeRepaintMs - int(m_gaugeShown.elapsed()));
}

void SyncArea::showGauge()
{
    m_gaugeTimer->stop();
    m_gaugeShown.start();
    Look::showProgress(FlatGauge2, SyncProgress::gaugeMinimum, m_progress->maximum(), m_progress->progress());
}

void SyncArea::replaceLog(const QString &text)
{
    FlatMemo4->setPlainText(text);
    FlatMemo4->moveCursor(QTextCursor::End);
    FlatMemo4->ensureCursorVisible();
}

void SyncArea::appendToLog(const QString &line)
{
    FlatMemo4->appendPlainText(line);
    FlatMemo4->moveCursor(QTextCursor::End);
    FlatMemo4->ensureCursorVisible();
}
