#include "mail/gui/LetterArea.h"

#include "mail/LetterJob.h"
#include "mail/LetterSending.h"
#include "mail/MailMessage.h"
#include "mail/MailPasswords.h"
#include "mail/MailServices.h"
#include "mail/StoredMailSettings.h"
#include "platform/GrumbexError.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/gui/Anchors.h"
#include "platform/gui/ClipPlayer.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Handler.h"
#include "platform/gui/Look.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Place.h"
#include "platform/gui/ServerDialog.h"
#include "platform/gui/TForm3.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QSize designedLetterSize { 513, 393 };

// The service menu's last item, which adds a service instead of choosing one.
const QString addServiceCaption = u"Добавить свой..."_s;

// The status line is drawn at once: the sending gives the event loop no turn between some steps.
void showStatus(QLabel *statusLine, const QString &text)
{
    statusLine->setText(text);
    statusLine->repaint();
}

// Only the letters A to Z are lowered: the address is compared as the user typed it otherwise.
QString asciiLower(QString text)
{
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

} // namespace

LetterArea::LetterArea(
    ServerDialog *serverDialog, const SettingsStore &store, InstallSettings installation, QWidget *parent)
    : QFrame(parent)
    , m_serverDialog(serverDialog)
    , m_store(store)
    , m_installation(std::move(installation))
{
    setObjectName(u"Panel3"_s);
    setFrameShape(QFrame::NoFrame);
    Look::paintWhite(this);
    resize(designedLetterSize);
    createControls();
}

// A letter still on its way is given up, and its thread ended, before the area's controls go.
LetterArea::~LetterArea()
{
    delete m_job;
}

bool LetterArea::isSending() const
{
    return m_job->isRunning();
}

void LetterArea::createControls()
{
    using A = Anchors;
    const Placer at(this, designedLetterSize);
    Label10 = at.put(
        new QLabel(u"&Имя и Адрес отправителя (указывать не обязательно):"_s, this), u"Label10"_s, { 16, 8, 0, 0 });
    FlatEdit4
        = at.put(new QLineEdit(u"Неизвестный"_s, this), u"FlatEdit4"_s, { 16, 24, 169, 19 }, 0, u"Имя отправителя"_s);
    FlatEdit3 = at.put(
        new QLineEdit(this), u"FlatEdit3"_s, { 192, 24, 313, 19 }, A::Left | A::Top | A::Right, u"Адрес отправителя"_s);
    Label7 = at.put(new QLabel(u"&Адрес получателя:"_s, this), u"Label7"_s, { 16, 48, 0, 0 });
    FlatEdit1 = at.put(new QLineEdit(u"@"_s, this), u"FlatEdit1"_s, { 16, 64, 409, 19 }, A::Left | A::Top | A::Right,
        u"Адрес получателя"_s);
    Label8 = at.put(new QLabel(u"&Тема:"_s, this), u"Label8"_s, { 16, 88, 0, 0 });
    FlatEdit2 = at.put(new QLineEdit(u"Вот так я тебя люблю"_s, this), u"FlatEdit2"_s, { 16, 104, 409, 19 },
        A::Left | A::Top | A::Right, u"Тема"_s);
    for (QLineEdit *field : { FlatEdit4, FlatEdit3, FlatEdit1, FlatEdit2 })
        Look::drawFieldBorder(field);
    Label9 = at.put(new QLabel(u"Т&екст сообщения:"_s, this), u"Label9"_s, { 16, 128, 0, 0 });
    FlatMemo2 = at.put(new QPlainTextEdit(this), u"FlatMemo2"_s, { 16, 144, 489, 201 }, A::All, u"Текст сообщения"_s);
    FlatMemo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FlatMemo2->setTabChangesFocus(true);
    Label10->setBuddy(FlatEdit4);
    Label7->setBuddy(FlatEdit1);
    Label8->setBuddy(FlatEdit2);
    Label9->setBuddy(FlatMemo2);
    Look::drawFieldBorder(FlatMemo2);

    FlatButton4
        = at.put(new QPushButton(u"&Отправить"_s, this), u"FlatButton4"_s, { 16, 352, 97, 25 }, A::Left | A::Bottom);
    FlatButton4->setIcon(QIcon(Picture::fromResource(u"MAIL"_s, QSize(20, 20))));
    SpeedButton1 = at.put(
        new QToolButton(this), u"SpeedButton1"_s, { 120, 352, 25, 25 }, A::Left | A::Bottom, u"Выбрать службу..."_s);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIcon(QIcon(Picture::fromResource(u"PROP"_s, QSize(20, 20))));
    SpeedButton1->setToolTip(u"Выбрать службу..."_s);
    // Read by the status it shows; what it is is its description.
    Label11 = at.put(new QLabel(LetterSending::done, this), u"Label11"_s, { 152, 346, 113, 13 }, A::Left | A::Bottom);
    Label11->setAccessibleDescription(u"Состояние отправки"_s);
    Label11->setAlignment(Qt::AlignCenter);
    FlatGauge1 = at.put(
        new QProgressBar(this), u"FlatGauge1"_s, { 152, 360, 116, 17 }, A::Left | A::Bottom, u"Ход отправки"_s);
    FlatGauge1->setRange(0, 100);
    FlatGauge1->setValue(0);
    Look::styleGauge(FlatGauge1);
    FlatMemo3 = at.put(new QPlainTextEdit(this), u"FlatMemo3"_s, { 272, 348, 233, 44 }, A::Left | A::Right | A::Bottom,
        u"Ответы сервера"_s);
    FlatMemo3->setReadOnly(true);
    FlatMemo3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont logFont(u"Small Fonts"_s);
    logFont.setPixelSize(9);
    FlatMemo3->setFont(logFont);

    Animate1 = at.put(new ClipPlayer(this), u"Animate1"_s, { 440, 64, 64, 64 }, A::Top | A::Right, u"Письмо"_s);
    // There from the start, without a server until start-up gives it one.
    m_job = new LetterJob(this);
    m_job->setObjectName(u"SMTP20001"_s);
    connectHandler(m_job, &LetterJob::progress, this, &LetterArea::SMTP20001Progress);
    connect(m_job, &LetterJob::status, this, [this](const QString &text) { showStatus(Label11, text); });
    connect(m_job, &LetterJob::reply, this, &LetterArea::addReplyToLog);
    connect(m_job, &LetterJob::dataDone, this, [this] { FlatGauge1->setValue(FlatGauge1->maximum()); });
    connect(m_job, &LetterJob::finished, this, &LetterArea::sendingEnded);

    connectHandler(FlatButton4, &QPushButton::clicked, this, &LetterArea::FlatButton4Click);
    connectHandler(SpeedButton1, &QToolButton::clicked, this, &LetterArea::SpeedButton1Click);
}

void LetterArea::setLetterText(const QString &text)
{
    FlatMemo2->setPlainText(text);
}

void LetterArea::setClipActive(bool active)
{
    Animate1->setActive(active);
}

void LetterArea::assignMailAnimation()
{
    Animate1->open(ProgramFolder::resolve(u"E-mail.avi"_s));
}

void LetterArea::setUpMailServer()
{
    SMTP20001 = serviceCatalogue().withFirstService(SMTP20001);
}

void LetterArea::applyStoredMailSettings(const SettingsKey &programKey)
{
    MailServerSettings settings = SMTP20001;
    // A value of the wrong type ends start-up there; the values before it are in force all the same.
    const auto takeThem = qScopeGuard([this, &settings] { SMTP20001 = settings; });
    StoredMailSettings::apply(programKey, settings);
}

void LetterArea::FlatButton4Click()
{
    // A letter is on its way: this press sends nothing.
    if (m_job->isRunning())
        return;
    if (asciiLower(FlatEdit1->text()) == m_installation.authorEmail().toLower()) {
        Dialogs::notice(this, u"Охренел? У тебя ведро вместо жопы!\r\nСраный жопочник."_s);
        return;
    }
    showStatus(Label11, LetterSending::initialising);
    MailMessage message;
    message.clear();
    message.addRecipient({}, FlatEdit1->text());
    message.setSender(FlatEdit4->text(), FlatEdit3->text());
    message.setSubject(FlatEdit2->text());
    message.setText(FlatMemo2->toPlainText());
    // An address that the letter's code page cannot carry would reach another mailbox.
    message.checkAddresses();
    // The password is read from the store for this letter alone.
    MailServerSettings server = SMTP20001;
    if (!server.login.isEmpty())
        server.password = MailPasswords(m_store).read(server.service);
    m_job->start(message, server);
}

void LetterArea::sendingEnded(const QString &error)
{
    if (!error.isEmpty())
        runHandler(this, [&error] { throw GrumbexError(error); });
}

void LetterArea::addReplyToLog(const QString &reply)
{
    FlatMemo3->appendPlainText(reply);
    QTextCursor end = FlatMemo3->textCursor();
    end.movePosition(QTextCursor::End);
    FlatMemo3->setTextCursor(end);
    FlatMemo3->ensureCursorVisible();
}

void LetterArea::SMTP20001Progress(qint64 total, qint64 current)
{
    Look::showProgress(FlatGauge1, 0, qMax<qint64>(total, 1), current);
}

void LetterArea::SpeedButton1Click()
{
    if (!SerPopUp1) {
        SerPopUp1 = new QMenu(this);
        SerPopUp1->setObjectName(u"SerPopUp1"_s);
    }
    SerPopUp1->clear();
    const auto addItem = [this](const QString &caption, const QString &pictureName) {
        QAction *item = SerPopUp1->addAction(
            QIcon(Picture::fromResource(pictureName, QSize(20, 20))), Look::menuCaption(caption));
        connectHandler(item, &QAction::triggered, this, [this, caption] { SerPopUp1Buttons0Click(caption); });
    };
    for (const QString &service : serviceCatalogue().names())
        addItem(service, u"MAIL"_s);
    addItem(addServiceCaption, u"PROP"_s);
    SerPopUp1->popup(QCursor::pos());
}

MailServices LetterArea::serviceCatalogue() const
{
    return MailServices::inProgramFolder(m_installation.defaultSmtpHost());
}

void LetterArea::SerPopUp1Buttons0Click(const QString &caption)
{
    if (caption == addServiceCaption) {
        TForm3 *dialog = m_serverDialog->get();
        dialog->setResult(0);
        const bool accepted = Dialogs::execModal(dialog) == QDialog::Accepted;
        const NewMailService service { dialog->connectionName(), dialog->server(), dialog->portText(),
            dialog->proxyChecked(), dialog->proxyHost(), dialog->proxyPortText(), dialog->proxyString(),
            mailEncryptionOf(dialog->encryptionNumber()), dialog->login(), dialog->password() };
        // The dialog keeps its fields for the next time, but not the password.
        dialog->clearPassword();
        if (accepted)
            addService(service);
        return;
    }

    const MailServerSettings settings = serviceCatalogue().service(caption);
    SMTP20001 = settings;
    // Without the program key the choice holds for this run only. The six values are one change.
    SettingsChange change(m_store);
    if (std::optional<SettingsKey> key = change.openKey(SettingsKeys::program(), false)) {
        StoredMailSettings::store(*key, settings);
        change.commit();
    }
}

void LetterArea::addService(const NewMailService &service)
{
    const QString name = service.name.trimmed();
    serviceCatalogue().add(service);
    if (name.isEmpty())
        return;
    const MailPasswords passwords(m_store);
    // The service that the new one replaced by its server takes its password along.
    if (QString::compare(service.server.trimmed(), name, Qt::CaseInsensitive) != 0)
        passwords.forget(service.server);
    if (service.encryption == MailEncryption::None)
        return;
    // A password left empty keeps the one kept before, as the dialog never shows it.
    if (service.login.isEmpty())
        passwords.forget(name);
    else if (!service.password.isEmpty())
        passwords.keep(name, service.password);
}
