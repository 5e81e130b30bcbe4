// The main window's letter area: sender, recipient, subject, text, the send button, the status
// line, the progress bar and the log of server replies; the SMTP client with its mail server, the
// service menu and the mail server dialog.

#include "app/TForm1.h"
#include "mail/MailMessage.h"
#include "mail/MailServices.h"
#include "mail/SmtpClient.h"
#include "mail/StoredMailSettings.h"
#include "mail/gui/TForm3.h"
#include "platform/InstallSettings.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/gui/Anchors.h"
#include "platform/gui/ClipPlayer.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Handler.h"
#include "platform/gui/Picture.h"

#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

#include <exception>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QSize designedLetterSize { 513, 393 };

// The service menu's last item, which adds a service instead of choosing one.
const QString addServiceCaption = u"Добавить свой..."_s;

// How long the client waits for each reply of a sending.
constexpr int replyTimeOutSeconds = 300;

SmtpClient *createSmtpClient(TForm1 *form)
{
    auto *client = new SmtpClient(form);
    client->setObjectName(u"SMTP20001"_s);
    QObject::connect(client, &SmtpClient::progress, form, [form](qint64 total, qint64 current) {
        runHandler(form, [form, total, current] { form->SMTP20001Progress(total, current); });
    });
    return client;
}

// The status line is drawn at once: the handler gives the event loop no turn between some stages.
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

// A menu caption shows every "&" as it is instead of taking it for an accelerator.
QString menuCaption(QString name)
{
    return name.replace(u'&', u"&&"_s);
}

template<typename Widget>
Widget *letterControl(Widget *widget, const QString &name, const QRect &geometry, int edges = 0)
{
    widget->setObjectName(name);
    if (geometry.isValid()) {
        widget->setGeometry(geometry);
    } else {
        widget->move(geometry.topLeft());
        widget->adjustSize();
    }
    if (edges)
        Anchors::set(widget, edges, designedLetterSize);
    return widget;
}

QLineEdit *letterEdit(QWidget *parent, const QString &name, const QRect &geometry, const QString &text, int edges)
{
    auto *edit = letterControl(new QLineEdit(text, parent), name, geometry, edges);
    edit->setStyleSheet(u"QLineEdit { border: 1px solid #336699; background: white; }"_s);
    return edit;
}

} // namespace

void TForm1::createLetterArea()
{
    QWidget *area = Panel3;
    using A = Anchors;
    Label10 = letterControl(
        new QLabel(u"Имя и Адрес отправителя (указывать не обязательно):"_s, area), u"Label10"_s, QRect(16, 8, 0, 0));
    FlatEdit4 = letterEdit(area, u"FlatEdit4"_s, { 16, 24, 169, 19 }, u"Неизвестный"_s, 0);
    FlatEdit3 = letterEdit(area, u"FlatEdit3"_s, { 192, 24, 313, 19 }, {}, A::Left | A::Top | A::Right);
    Label7 = letterControl(new QLabel(u"Адрес получателя:"_s, area), u"Label7"_s, QRect(16, 48, 0, 0));
    FlatEdit1 = letterEdit(area, u"FlatEdit1"_s, { 16, 64, 409, 19 }, u"@"_s, A::Left | A::Top | A::Right);
    Label8 = letterControl(new QLabel(u"Тема:"_s, area), u"Label8"_s, QRect(16, 88, 0, 0));
    FlatEdit2 = letterEdit(
        area, u"FlatEdit2"_s, { 16, 104, 409, 19 }, u"Вот так я тебя люблю"_s, A::Left | A::Top | A::Right);
    Label9 = letterControl(new QLabel(u"Текст сообщения:"_s, area), u"Label9"_s, QRect(16, 128, 0, 0));
    FlatMemo2 = letterControl(new QPlainTextEdit(area), u"FlatMemo2"_s, { 16, 144, 489, 201 }, A::All);
    FlatMemo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FlatMemo2->setStyleSheet(u"QPlainTextEdit { border: 1px solid #336699; }"_s);

    FlatButton4 = letterControl(
        new QPushButton(u"Отправить"_s, area), u"FlatButton4"_s, { 16, 352, 97, 25 }, A::Left | A::Bottom);
    FlatButton4->setIcon(QIcon(Picture::fromResource(u"MAIL"_s, QSize(20, 20))));
    SpeedButton1 = letterControl(new QToolButton(area), u"SpeedButton1"_s, { 120, 352, 25, 25 }, A::Left | A::Bottom);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIcon(QIcon(Picture::fromResource(u"PROP"_s, QSize(20, 20))));
    SpeedButton1->setToolTip(u"Выбрать службу..."_s);
    Label11 = letterControl(new QLabel(u"Готово"_s, area), u"Label11"_s, { 152, 346, 113, 13 }, A::Left | A::Bottom);
    Label11->setAlignment(Qt::AlignCenter);
    FlatGauge1 = letterControl(new QProgressBar(area), u"FlatGauge1"_s, { 152, 360, 116, 17 }, A::Left | A::Bottom);
    FlatGauge1->setRange(0, 100);
    FlatGauge1->setValue(0);
    FlatGauge1->setTextVisible(false);
    FlatGauge1->setStyleSheet(u"QProgressBar { border: 1px solid #336699; background: white; }"
                              u"QProgressBar::chunk { background: #336699; }"_s);
    FlatMemo3 = letterControl(
        new QPlainTextEdit(area), u"FlatMemo3"_s, { 272, 348, 233, 44 }, A::Left | A::Right | A::Bottom);
    FlatMemo3->setReadOnly(true);
    FlatMemo3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont logFont(u"Small Fonts"_s);
    logFont.setPixelSize(9);
    FlatMemo3->setFont(logFont);
    FlatMemo3->setStyleSheet(u"QPlainTextEdit { color: #1A334D; }"_s);

    Animate1 = letterControl(new ClipPlayer(area), u"Animate1"_s, { 440, 64, 64, 64 }, A::Top | A::Right);
    // There from the start, without a server until start-up gives it one.
    SMTP20001 = createSmtpClient(this);

    connect(FlatButton4, &QPushButton::clicked, this, [this] { runHandler(this, [this] { FlatButton4Click(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { runHandler(this, [this] { SpeedButton1Click(); }); });
    // "Послать на мыло" of the generator's result panel, placed before this area.
    connect(FlatButton2, &QPushButton::clicked, this, [this] { runHandler(this, [this] { FlatButton2Click(); }); });
}

void TForm1::setUpMailServer()
{
    if (!SMTP20001)
        SMTP20001 = createSmtpClient(this);
    SMTP20001->setServerSettings(MailServices::inProgramFolder().withFirstService(SMTP20001->serverSettings()));
}

void TForm1::applyStoredMailSettings()
{
    const std::optional<SettingsKey> key = SettingsStore().openKey(SettingsKeys::program(), false);
    if (!key)
        return;
    MailServerSettings settings = SMTP20001->serverSettings();
    // A value of the wrong type ends start-up there; the values before it are in force all the same.
    const auto takeThem = qScopeGuard([this, &settings] { SMTP20001->setServerSettings(settings); });
    StoredMailSettings::apply(*key, settings);
}

void TForm1::FlatButton2Click()
{
    showArea(Panel3);
    FlatMemo2->setPlainText(FlatMemo1->toPlainText());
}

void TForm1::FlatButton4Click()
{
    // The client is busy with a letter: this press waits for nothing and sends nothing.
    if (m_sending)
        return;
    if (asciiLower(FlatEdit1->text()) == InstallSettings::authorEmail().toLower()) {
        Dialogs::notice(this, u"Охренел? У тебя ведро вместо жопы!\r\nСраный жопочник."_s);
        return;
    }
    // The window may be closed and destroyed while the client waits for the server.
    const QPointer<TForm1> alive(this);
    m_sending = true;
    const auto sendingOver = qScopeGuard([this, alive] {
        if (alive)
            m_sending = false;
    });

    showStatus(Label11, u"Инициализация"_s);
    MailMessage message;
    message.clear();
    message.addRecipient({}, FlatEdit1->text());
    message.setSender(FlatEdit4->text(), FlatEdit3->text());
    message.setSubject(FlatEdit2->text());
    message.setText(FlatMemo2->toPlainText());
    SMTP20001->setTimeOutSeconds(replyTimeOutSeconds);

    std::exception_ptr failure;
    try {
        showStatus(Label11, u"Подключение..."_s);
        SMTP20001->connectToServer();
        if (!alive)
            return;
        addReplyToLog();
        showStatus(Label11, u"Отправка..."_s);
        SMTP20001->sendMessage(message);
        if (!alive)
            return;
        addReplyToLog();
    } catch (...) {
        failure = std::current_exception();
    }

    // Whatever became of the sending, the connection is given up.
    showStatus(Label11, u"Отсоединение"_s);
    addReplyToLog();
    FlatGauge1->setValue(FlatGauge1->maximum());
    SMTP20001->quit();
    if (!alive)
        return;
    if (failure)
        std::rethrow_exception(failure);

    showStatus(Label11, u"Готово"_s);
    addReplyToLog();
}

void TForm1::addReplyToLog()
{
    FlatMemo3->appendPlainText(SMTP20001->lastReply());
    QTextCursor end = FlatMemo3->textCursor();
    end.movePosition(QTextCursor::End);
    FlatMemo3->setTextCursor(end);
    FlatMemo3->ensureCursorVisible();
}

void TForm1::SMTP20001Progress(qint64 total, qint64 current)
{
    // The bar counts in int: a total beyond that range is shown in proportion.
    constexpr qint64 largest = std::numeric_limits<int>::max();
    const qint64 scale = total > largest ? total / largest + 1 : 1;
    const qint64 maximum = qMax<qint64>(total / scale, 1);
    FlatGauge1->setMaximum(int(maximum));
    FlatGauge1->setValue(int(qBound<qint64>(0, current / scale, maximum)));
}

void TForm1::SpeedButton1Click()
{
    if (!SerPopUp1) {
        SerPopUp1 = new QMenu(this);
        SerPopUp1->setObjectName(u"SerPopUp1"_s);
    }
    SerPopUp1->clear();
    const auto addItem = [this](const QString &caption, const QString &pictureName) {
        QAction *item
            = SerPopUp1->addAction(QIcon(Picture::fromResource(pictureName, QSize(20, 20))), menuCaption(caption));
        connect(item, &QAction::triggered, this,
            [this, caption] { runHandler(this, [this, caption] { SerPopUp1Buttons0Click(caption); }); });
    };
    for (const QString &service : MailServices::inProgramFolder().names())
        addItem(service, u"MAIL"_s);
    addItem(addServiceCaption, u"PROP"_s);
    SerPopUp1->popup(QCursor::pos());
}

void TForm1::SerPopUp1Buttons0Click(const QString &caption)
{
    if (caption == addServiceCaption) {
        if (!m_form3)
            m_form3 = new TForm3(this);
        m_form3->setResult(0);
        if (Dialogs::execModal(m_form3) != QDialog::Accepted)
            return;
        MailServices::inProgramFolder().add(m_form3->service());
        return;
    }

    const MailServerSettings settings = MailServices::inProgramFolder().service(caption);
    SMTP20001->setServerSettings(settings);
    // Without the program key the choice holds for this run only.
    if (std::optional<SettingsKey> key = SettingsStore().openKey(SettingsKeys::program(), false))
        StoredMailSettings::store(*key, settings);
}
