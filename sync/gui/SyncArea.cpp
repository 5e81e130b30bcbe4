/*
 * Builds the synchronisation panel and ties it to SyncJob, which carries out the run. Pressing
 * FlatButton5 hands the job the check box states, the update key, the connection data in NMFTP1
 * and a set of prompt callbacks. The job's signals then drive the step list, the log and the
 * gauge, and its finished signal leads to runEnded, which settles the button again. Gauge values
 * are stored at every signal but drawn at a limited rate. The proxy is kept both in NMFTP1 and in
 * the settings store, and FlatButton8Click updates the two.
 */
#include "sync/gui/SyncArea.h"

#include "platform/GrumbexError.h"
#include "platform/IniFile.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/gui/Anchors.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Handler.h"
#include "platform/gui/Look.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Place.h"
#include "platform/gui/ServerDialog.h"
#include "platform/gui/TForm3.h"
#include "sync/SyncJob.h"
#include "sync/gui/TForm4.h"
#include "words/BaseCatalogue.h"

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

// The switch has no default, so a compiler that checks enumerations can point out an icon added to
// SyncRun later.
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

SyncArea::SyncArea(BaseCatalogue *catalogue, ServerDialog *serverDialog, const SettingsStore &store,
    InstallSettings installation, const QString &programFolder, QWidget *parent)
    : QFrame(parent)
    , m_catalogue(catalogue)
    , m_serverDialog(serverDialog)
    , m_store(store)
    , m_installation(std::move(installation))
{
    setObjectName(u"Panel4"_s);
    setFrameShape(QFrame::NoFrame);
    Look::paintWhite(this);
    resize(designedSyncSize);
    // The controls must exist before showSteps and showGauge are called below, as both write to
    // them.
    createControls();

    m_job = new SyncJob(m_store, programFolder, this);
    m_job->setObjectName(u"NMFTP1"_s);
    m_gaugeTimer = new QTimer(this);
    // One shot is enough: showGaugeSoon starts the timer again whenever it holds a drawing back.
    m_gaugeTimer->setSingleShot(true);
    connect(m_gaugeTimer, &QTimer::timeout, this, &SyncArea::showGauge);
    connect(m_job, &SyncJob::stepsChanged, this, &SyncArea::showSteps);
    connect(m_job, &SyncJob::gaugeChanged, this, &SyncArea::showGaugeSoon);
    connect(m_job, &SyncJob::logReplaced, this, &SyncArea::replaceLog);
    connect(m_job, &SyncJob::logAppended, this, &SyncArea::appendToLog);
    connect(m_job, &SyncJob::finished, this, &SyncArea::runEnded);
    showSteps({}, 0);
    showGauge();
}

// A run still under way is cancelled, and its thread ended, before the area's controls go.
SyncArea::~SyncArea()
{
    // Left to the parent's clean-up, the job would go only in the base class destructor, after the
    // members of this class. Its prompts and signals use those members, so it is deleted while
    // they still exist.
    delete m_job;
}

void SyncArea::createControls()
{
    using A = Anchors;
    // Rectangles are x, y, width and height within the 513 by 378 design. The gauge, for example,
    // starts at 8 and is 497 wide, so it ends at 505 and leaves a margin of 8 on the right.
    const Placer at(this, designedSyncSize);

    FlatCheckListBox1 = at.put(new QListWidget(this), u"FlatCheckListBox1"_s, { 8, 8, 200, 196 },
        A::Left | A::Top | A::Bottom, u"Шаги синхронизации"_s);
    for (const QString &step : SyncProgress::stepCaptions()) {
        // Passing the list to the constructor appends the item and gives the list its ownership.
        // Rows thus follow the order of the captions, and showSteps finds a step by its number.
        auto *item = new QListWidgetItem(step, FlatCheckListBox1);
        // Without the enabled flag the user cannot tick a step; the marks are set from code in
        // showSteps.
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

// Leaves the proxy fields of NMFTP1 alone; they are set by applyStoredProxy and FlatButton8Click.
void SyncArea::setUpFtpClient()
{
    NMFTP1.host = m_installation.ftpHost();
    NMFTP1.port = m_installation.ftpPort();
    NMFTP1.userId = m_installation.ftpUser();
    NMFTP1.password = m_installation.ftpPassword();
    NMFTP1.tls = ftpTlsOf(m_installation.ftpTls());
    NMFTP1.tlsPin = m_installation.ftpTlsPin();
}

void SyncArea::applyStoredProxy(const SettingsKey &programKey)
{
    // With the switch off the stored host and port are not read, and NMFTP1 keeps the proxy fields
    // it has.
    if (programKey.read(Settings::Program::proxy)) {
        // Read in this order: a value of the wrong type ends start-up at the first one.
        const QString host = programKey.read(Settings::Program::proxyHost);
        const int port = programKey.read(Settings::Program::proxyPort);
        // Assigned only after both reads, so a failing read of the port does not leave a new host
        // with an old port.
        NMFTP1.proxyHost = host;
        NMFTP1.proxyPort = port;
    }
}

void SyncArea::setSyncEnabled(bool enabled)
{
    // Remembered because a run keeps the button disabled: permission given or withdrawn during a
    // run takes effect in runEnded.
    m_syncAllowed = enabled;
    FlatButton5->setEnabled(enabled && !m_job->isRunning());
}

bool SyncArea::isSyncRunning() const
{
    return m_job->isRunning();
}

void SyncArea::FlatButton5Click()
{
    // The button is disabled during a run, but this handler is public and can be called without
    // it.
    if (m_job->isRunning())
        return;
    // Disabled before the start, so that it cannot undo the enabling in runEnded, however soon the
    // run ends.
    FlatButton5->setEnabled(false);
    // The check boxes are read once, at the press; ticking them during a run counts for the next
    // one.
    const SyncRun::Options options { FlatCheckBox2->isChecked(), FlatCheckBox3->isChecked(), FlatCheckBox4->isChecked(),
        m_installation.updateKey() };
    m_job->start(options, NMFTP1, prompts());
}

// The callbacks fill the fields of SyncRun::Prompts by position, so their order must follow that
// structure. They capture this, which holds because the destructor deletes the job before the area
// goes.
SyncRun::Prompts SyncArea::prompts()
{
    // Called in the window's thread while the run waits for the answer.
    return {
        [this](const QString &text, SyncRun::Icon icon) {
            // Draws a gauge value still held back by the timer, so that the panel is up to date
            // while the message box stands open.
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
            // The dialog belongs to the window, which may delete it before this area goes. The
            // QPointer then turns null, and the next request creates a new dialog.
            if (!m_form4)
                m_form4 = new TForm4(window());
            return m_form4->choose(entries);
        },
        [this](const BaseFiles::Examined &examined) {
            m_catalogue->UpdateListBD(examined);
            return m_catalogue->lastReading();
        },
    };
}

void SyncArea::runEnded(const QString &error)
{
    // Applies what setSyncEnabled last stored. The button does not simply come back on, since
    // permission may have been withdrawn during the run.
    FlatButton5->setEnabled(m_syncAllowed);
    showGauge();
    // The run's error arrives as text and becomes a GrumbexError again inside runHandler. It takes
    // precedence: the end of the program is requested only after a run without an error.
    if (!error.isEmpty())
        runHandler(this, [&error] { throw GrumbexError(error); });
    else if (m_job->endRequested())
        emit programEndRequested();
}

void SyncArea::FlatButton6Click()
{
    // The button is not touched here; it comes back through runEnded when the job reports its end.
    m_job->cancel();
}

void SyncArea::FlatButton7Click()
{
    emit profileRequested();
}

void SyncArea::FlatButton8Click()
{
    TForm3 *dialog = m_serverDialog->get();
    dialog->setFtpProxyMode(true);
    // Proxy mode is taken back on every way out, the early return and an exception included, so
    // the next use of the dialog finds it whole.
    const auto showWhole = qScopeGuard([dialog] { dialog->setFtpProxyMode(false); });
    // Clears the result of an earlier use, as the dialog is not created here but obtained from
    // m_serverDialog.
    dialog->setResult(0);
    if (Dialogs::execModal(dialog) != QDialog::Accepted)
        return;
    const bool useProxy = dialog->proxyChecked();
    const QString host = dialog->proxyHost();
    const int port = proxyPort(dialog->proxyPortText());
    // An empty host is how NMFTP1 records that no proxy is used. The store below gets the typed
    // host even when the box is clear, so switching the proxy off does not lose its address.
    NMFTP1.proxyHost = useProxy ? host : QString();
    NMFTP1.proxyPort = port;
    // The three values are one change.
    SettingsChange change(m_store);
    // If the key cannot be opened, nothing is saved, but the new proxy is already set in NMFTP1.
    // commit() is reached only after all three writes.
    if (std::optional<SettingsKey> key = change.openKey(SettingsKeys::program(), true)) {
        key->write(Settings::Program::proxy, useProxy);
        key->write(Settings::Program::proxyHost, host);
        key->write(Settings::Program::proxyPort, port);
        change.commit();
    }
}

// Sets every row from the marks on each call, so a step that is no longer marked, as at the start
// of a new run, loses its tick.
void SyncArea::showSteps(const SyncProgress::Marks &done, int highlighted)
{
    for (int step = 0; step < SyncProgress::stepCount; ++step) {
        QListWidgetItem *item = FlatCheckListBox1->item(step);
        item->setCheckState(done.at(size_t(step)) ? Qt::Checked : Qt::Unchecked);
        item->setSelected(step == highlighted);
    }
    FlatCheckListBox1->setCurrentRow(highlighted, QItemSelectionModel::ClearAndSelect);
}

void SyncArea::showGaugeSoon(qint64 maximum, qint64 progress)
{
    m_gaugeMaximum = maximum;
    m_gaugeProgress = progress;
    // A waiting timer will draw the values just stored, so a burst of signals costs one drawing
    // and its last value is not lost.
    if (m_gaugeTimer->isActive())
        return;
    // The first signal, or one 40 ms or more after the last drawing, is drawn at once. One that
    // comes 15 ms after it starts the timer for the remaining 25 ms.
    if (!m_gaugeShown.isValid() || m_gaugeShown.elapsed() >= gaugeRepaintMs)
        showGauge();
    else
        m_gaugeTimer->start(gaugeRepaintMs - int(m_gaugeShown.elapsed()));
}

void SyncArea::showGauge()
{
    // This drawing makes a waiting one needless, and restarting the clock counts the next interval
    // from here.
    m_gaugeTimer->stop();
    m_gaugeShown.start();
    Look::showProgress(FlatGauge2, SyncProgress::gaugeMinimum, m_gaugeMaximum, m_gaugeProgress);
}

void SyncArea::replaceLog(const QString &text)
{
    // setPlainText puts the cursor back at the start, so without the move below the log would show
    // its oldest lines.
    FlatMemo4->setPlainText(text);
    FlatMemo4->moveCursor(QTextCursor::End);
    FlatMemo4->ensureCursorVisible();
}

void SyncArea::appendToLog(const QString &line)
{
    FlatMemo4->appendPlainText(line);
    // Brings a reader who has scrolled up back to the newest line with each addition.
    FlatMemo4->moveCursor(QTextCursor::End);
    FlatMemo4->ensureCursorVisible();
}
