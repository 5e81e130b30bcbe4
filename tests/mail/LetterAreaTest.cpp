/*
 * Drives the real main window against a local SMTP server process and checks a sending from both
 * ends. A nested fixture starts the window on a prepared SMTP.ini, fills in the letter form,
 * presses the send button and waits until the job is over. What the user would see is taken from
 * the painted status line, the progress bar, the log box and the recorded dialogs; what really
 * happened is read from the server's event log and stored letters. The tests cover plain and
 * encrypted services, refused addresses, failed deliveries and a repeated press of the button.
 */
#include "mail/gui/LetterArea.h"
#include "Controls.h"
#include "MimeDecoder.h"
#include "PeerProcess.h"
#include "TestCertificates.h"
#include "TestFolder.h"
#include "app/TForm1.h"
#include "mail/LetterJob.h"
#include "platform/Cp1251.h"
#include "platform/InstallSettings.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/gui/ClipPlayer.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/TForm3.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The order of a delivery that succeeds. Tests compare whole lists with it, and position 3,
// "Отсоединение", is used below to read the progress bar at that moment.
const QStringList allStatuses
    = { u"Инициализация"_s, u"Подключение..."_s, u"Отправка..."_s, u"Отсоединение"_s, u"Готово"_s };

// The status line as the user sees it: every text it is drawn with, in order, each with the
// progress bar's position and maximum at that moment.
class StatusWatch : public QObject
{
public:
    struct Seen
    {
        QString status;
        int gaugeValue;
        int gaugeMaximum;
    };

    StatusWatch(QLabel *statusLine, QProgressBar *gauge)
        : m_statusLine(statusLine)
        , m_gauge(gauge)
    {
        // The label and the bar belong to the window, so both must outlive the watch; the
        // destructor still reaches for the label.
        m_statusLine->installEventFilter(this);
    }
    ~StatusWatch() override { m_statusLine->removeEventFilter(this); }

    QStringList statuses() const
    {
        QStringList texts;
        for (const Seen &seen : m_seen)
            texts.append(seen.status);
        return texts;
    }
    const QList<Seen> &seen() const { return m_seen; }

    // Called once for each new status, as it is drawn.
    std::function<void(const QString &)> onStatus;

protected:
    // Works on paint events, so a text that is set and replaced before the label is redrawn does
    // not count as seen. Repeated paints of the same text give one entry, but a text that returns
    // after another one is entered again.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_statusLine && event->type() == QEvent::Paint
            && (m_seen.isEmpty() || m_seen.last().status != m_statusLine->text())) {
            m_seen.append({ m_statusLine->text(), m_gauge->value(), m_gauge->maximum() });
            if (onStatus)
                onStatus(m_statusLine->text());
        }
        // The label still has to handle the event and draw itself.
        return false;
    }

private:
    QLabel *m_statusLine;
    QProgressBar *m_gauge;
    QList<Seen> m_seen;
};

// 40 lines of about 60 characters, which takes the message well over the 1024 bytes of one piece.
QString longText()
{
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines.append(u"Строка %1 письма, длинного настолько, что оно уходит по кускам."_s.arg(i));
    return lines.join(u'\n');
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each test or
// data row, so every one of them gets a fresh server and mail folder. A slot ending in _data
// supplies the rows for the test of the same name.
class LetterAreaTest : public QObject
{
    Q_OBJECT

    // The program started with a profile, its only mail service the test's SMTP server, the letter
    // area shown and its status line watched.
    struct Program
    {
        explicit Program(int smtpPort, int otherPort = 0)
        {
            // Written before the window is built, so the services are there when it starts. A
            // letter goes through Local unless a test picks another service; Other matters only
            // where a test passes its port.
            folder.writeBytes(u"SMTP.ini"_s,
                "[Local]\r\nserver=127.0.0.1\r\nport=" + QByteArray::number(smtpPort)
                    + "\r\n[Other]\r\nserver=127.0.0.1\r\nport=" + QByteArray::number(otherPort) + "\r\n");
            SettingsStore().openKey(SettingsKeys::profile(), true);
            form = std::make_unique<TForm1>();
            form->show();
            // The watch depends on real painting, so the window must be on screen. A QVERIFY here
            // would only leave the constructor, and the test would go on without a watch.
            if (!QTest::qWaitForWindowExposed(form.get()))
                qFatal("the main window is not shown");
            form->YuSoftLabel3Click();
            // Lets the pending paints happen before the watch is attached, so that the status
            // shown at the start is not recorded as the first one of a sending.
            QCoreApplication::processEvents();
            watch
                = std::make_unique<StatusWatch>(control<QLabel>(u"Label11"_s), control<QProgressBar>(u"FlatGauge1"_s));
        }

        template<typename T>
        T *control(const QString &name) const
        {
            // The search starts at Panel3, so a control of the same name in another part of the
            // window is not taken by mistake.
            return child<T>(form->findChild<QWidget *>(u"Panel3"_s), name);
        }

        // Presses "Отправить" and waits until the letter's sending is over.
        void send(const QString &recipient)
        {
            control<QLineEdit>(u"FlatEdit1"_s)->setText(recipient);
            QTest::mouseClick(control<QPushButton>(u"FlatButton4"_s), Qt::LeftButton);
            // Keeps the event loop running for up to a minute, and ends at once if no sending was
            // started. A failed QVERIFY returns from send() only: the test is marked as failed,
            // but its next lines still run.
            QVERIFY(QTest::qWaitFor([this] { return !form->letterArea()->isSending(); }, 60000));
        }

        QString log() const { return control<QPlainTextEdit>(u"FlatMemo3"_s)->toPlainText(); }

        // The order of these members matters, as they are destroyed from the last to the first:
        // the watch takes its filter off a label that still exists, and the window closes before
        // its folder goes.
        TestFolder folder;
        std::unique_ptr<TForm1> form;
        std::unique_ptr<StatusWatch> watch;
    };

    // A file that is missing gives an empty array, so the comparison in the test fails instead of
    // the helper.
    QByteArray received(const QString &name) const
    {
        QFile file(m_mail.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The commands the server handled, without the HELO or EHLO name (the machine's).
    QList<QByteArray> serverEvents(const QString &folder = {}) const
    {
        // Without an argument this reads the folder shared by the servers that write to
        // m_mailFolder; a server with a folder of its own needs its path passed in.
        QFile file(QDir(folder.isEmpty() ? m_mail.path() : folder).filePath(u"events.log"_s));
        QList<QByteArray> events = file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>();
        // The line break at the end of the log leaves an empty last piece after the split.
        events.removeAll(QByteArray());
        for (QByteArray &event : events) {
            if (event.startsWith("HELO ") || event.startsWith("EHLO "))
                event.truncate(4);
        }
        return events;
    }

    std::unique_ptr<QTemporaryDir> m_mailFolder;
    QDir m_mail;
    std::unique_ptr<PeerProcess> m_server;

private slots:
    void init()
    {
        Dialogs::setTestMode(true);
        m_mailFolder = std::make_unique<QTemporaryDir>();
        // When this fails, Qt Test does not run the test function, so no test works with an
        // invalid folder.
        QVERIFY(m_mailFolder->isValid());
        m_mail = QDir(m_mailFolder->path());
        m_server = std::make_unique<PeerProcess>(peerScript(u"smtp_server.py"_s), QStringList { m_mailFolder->path() });
    }

    void cleanup()
    {
        // The server goes first because it writes into the folder that is removed next.
        m_server.reset();
        m_mailFolder.reset();
        Dialogs::setTestMode(false);
    }

    void sendsTheLetterThroughTheChosenService_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << u"Привет, друг!\nЭто я.\n\nПока."_s;
        QTest::newRow("in pieces") << longText();
    }

    void sendsTheLetterThroughTheChosenService()
    {
        QFETCH(const QString, text);
        Program program(m_server->port());
        program.control<QPlainTextEdit>(u"FlatMemo2"_s)->setPlainText(text);
        program.send(u"drug@example.org"_s);

        QCOMPARE(program.watch->statuses(), allStatuses);
        // The comparison is exact: a blank line follows each reply but the last, and the reply to
        // the message stands there twice.
        QCOMPARE(program.log(),
            u"250 grumbex-test-server\n\n"
            u"250 2.0.0 Message 1 accepted\n\n"
            u"250 2.0.0 Message 1 accepted\n\n"
            u"221 Bye\n"_s);
        auto *log = program.control<QPlainTextEdit>(u"FlatMemo3"_s);
        // With the cursor at the end, the log box shows the newest reply.
        QVERIFY(log->textCursor().atEnd());
        QVERIFY(Dialogs::takeShown().isEmpty());

        // The test enters no sender, so the envelope has the empty address "<>" and the From
        // header below carries the default name "Неизвестный". The subject is a default too.
        QCOMPARE(serverEvents(), (QList<QByteArray> { "HELO", "MAIL <>", "RCPT drug@example.org", "DATA 1", "QUIT" }));
        QCOMPARE(received(u"1.from"_s), QByteArray("<>"));
        const QByteArray eml = received(u"1.eml"_s);
        QCOMPARE(MimeDecoder::headerText(MimeDecoder::headerValue(eml, "From")), u"\"Неизвестный\" <>"_s);
        QCOMPARE(MimeDecoder::headerValue(eml, "To"), QByteArray("\"\" <drug@example.org>"));
        QCOMPARE(MimeDecoder::headerText(MimeDecoder::headerValue(eml, "Subject")), u"Вот так я тебя люблю"_s);
        // Lines end with LF in the edit box but with CR LF in the mail. The replacement works on a
        // copy, as the fetched text is const.
        QCOMPARE(Cp1251::decode(MimeDecoder::textPart(eml)), QString(text).replace(u'\n', u"\r\n"_s));

        // The bar is full at the end; a letter of one piece moves it only then.
        auto *gauge = program.control<QProgressBar>(u"FlatGauge1"_s);
        QCOMPARE(gauge->value(), gauge->maximum());
        const StatusWatch::Seen disconnecting = program.watch->seen().at(3);
        // A stored letter of 1021 bytes makes 1024 with the end mark and still goes in one piece;
        // one of 1022 makes 1025 and needs a second.
        const qsizetype data = eml.size() + 3; // with the end mark "." CR LF
        if (data <= 1024) {
            // While a one-piece letter is under way the bar keeps its range of 100 and stays at 0.
            // A longer one sets the range to the byte count and has reached it by the time of
            // disconnecting.
            QCOMPARE(disconnecting.gaugeValue, 0);
            QCOMPARE(gauge->maximum(), 100);
        } else {
            QCOMPARE(disconnecting.gaugeMaximum, int(data));
            QCOMPARE(disconnecting.gaugeValue, int(data));
        }
    }

    // The address is compared without regard to case but is not trimmed: capital letters do not
    // get it past the check, while a blank in front does.
    void authorsAddressIsRefused_data()
    {
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<bool>("refused");
        QTest::newRow("in capital letters") << InstallSettings(SettingsStore()).authorEmail().toUpper() << true;
        QTest::newRow("with a blank before it") << u' ' + InstallSettings(SettingsStore()).authorEmail() << false;
    }

    void authorsAddressIsRefused()
    {
        QFETCH(const QString, recipient);
        QFETCH(const bool, refused);
        Program program(m_server->port());
        program.send(recipient);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        if (refused) {
            // Has to come before shown[0], which needs at least one entry.
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].kind, Dialogs::Kind::Notice);
            QCOMPARE(shown[0].caption, Dialogs::programTitle());
            QCOMPARE(shown[0].text, u"Охренел? У тебя ведро вместо жопы!\r\nСраный жопочник."_s);
            // The refusal comes before the first status is drawn, so the line still says "Готово"
            // from before and the server has handled no command.
            QVERIFY(program.watch->statuses().isEmpty());
            QCOMPARE(program.control<QLabel>(u"Label11"_s)->text(), u"Готово"_s);
            QCOMPARE(program.log(), QString());
            QVERIFY(serverEvents().isEmpty());
        } else {
            QVERIFY(shown.isEmpty());
            QCOMPARE(program.watch->statuses(), allStatuses);
            // Only the greeting is checked: it proves that the letter got past the check and to
            // the server. On an empty list value(0) gives an empty array, so the comparison fails
            // cleanly.
            QCOMPARE(serverEvents().value(0), QByteArray("HELO"));
        }
    }

    void undeliveredLetterNeverEndsReady()
    {
        // Listening for a moment gets a free port from the system; once closed, it has no listener
        // and a connection to it is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        // Writes into the same folder as m_server. No letter goes to m_server in this test, so the
        // event log holds just what this server handled.
        PeerProcess refusing(
            peerScript(u"smtp_server.py"_s), { m_mailFolder->path(), u"--refuse"_s, u"nobody@example.org"_s });
        Program program(refusing.port(), port);
        auto *status = program.control<QLabel>(u"Label11"_s);

        // No server: the letter is never sent.
        program.form->letterArea()->SerPopUp1Buttons0Click(u"Other"_s);
        program.send(u"drug@example.org"_s);
        // "Отправка..." is absent because the connection was not made, yet the job still passes
        // through "Отсоединение".
        QCOMPARE(program.watch->statuses(),
            (QStringList { u"Инициализация"_s, u"Подключение..."_s, u"Отсоединение"_s, u"Не отправлено"_s }));
        QCOMPARE(status->text(), u"Не отправлено"_s);
        QString log = program.log();
        QVERIFY2(log.endsWith(u"Нет соединения с сервером: Connection refused"_s), qPrintable(log));

        // A server that refuses the recipient: the letter is not taken, and the server's answer says why.
        program.form->letterArea()->SerPopUp1Buttons0Click(u"Local"_s);
        program.send(u"nobody@example.org"_s);
        // The watch goes on collecting over all three letters. The first left four statuses, so
        // the second starts at 4; it adds five, so the third starts at 9.
        QCOMPARE(program.watch->statuses().mid(4),
            (QStringList {
                u"Инициализация"_s, u"Подключение..."_s, u"Отправка..."_s, u"Отсоединение"_s, u"Не отправлено"_s }));
        log = program.log();
        // Only the beginning of the last line is compared, as the rest is the server's own
        // wording.
        QVERIFY2(log.section(u'\n', -1).startsWith(u"Письмо не принято: Сервер ответил: 550"_s), qPrintable(log));
        // The refused letter still ends the session properly with QUIT; the first one had no
        // session to end.
        QCOMPARE(serverEvents().count("QUIT"), 1);

        // The same service takes a letter for another recipient, and that one ends ready.
        program.send(u"drug@example.org"_s);
        QCOMPARE(program.watch->statuses().mid(9), allStatuses);
        QCOMPARE(status->text(), u"Готово"_s);
        auto *gauge = program.control<QProgressBar>(u"FlatGauge1"_s);
        QCOMPARE(gauge->value(), gauge->maximum());
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    // "é" has no code in windows-1251. Unlike the author's address, this one is found out after
    // "Инициализация" has been drawn, but before a connection is made. The error names the
    // character, so the user can find it.
    void anAddressOutsideTheCodePageIsRefusedBeforeSending()
    {
        Program program(m_server->port());
        program.send(u"andré@example.org"_s);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, Dialogs::Kind::Error);
        QVERIFY2(shown[0].text.contains(u"«é»"_s), qPrintable(shown[0].text));
        QCOMPARE(program.watch->statuses(), QStringList { u"Инициализация"_s });
        QVERIFY(serverEvents().isEmpty());
    }

    void secondPressDuringASendingIsIgnored()
    {
        Program program(m_server->port());
        auto *button = program.control<QPushButton>(u"FlatButton4"_s);
        // Pressed again while the letter is on its way, as the window shows that it is being sent.
        connect(program.form->letterArea()->letterJob(), &LetterJob::status, this, [button](const QString &status) {
            if (status == u"Отправка..."_s)
                QTest::mouseClick(button, Qt::LeftButton);
        });
        QStringList statusAtPress;
        // Slots run in the order they were connected. The window's own handler was connected
        // earlier, so at the first press "Инициализация" is already drawn; last() relies on that,
        // since the list is empty before it.
        connect(button, &QPushButton::clicked, this, [&] { statusAtPress.append(program.watch->statuses().last()); });

        program.control<QPlainTextEdit>(u"FlatMemo2"_s)->setPlainText(u"Один раз"_s);
        program.send(u"drug@example.org"_s);

        // The press that started the letter, then the one while it was on its way.
        QCOMPARE(statusAtPress.size(), 2);
        QCOMPARE(statusAtPress[0], u"Инициализация"_s);
        QCOMPARE(statusAtPress[1], u"Отправка..."_s);
        QCOMPARE(program.watch->statuses(), allStatuses);
        // One session with one message: the second press neither reached the server nor was put
        // off until later.
        QCOMPARE(serverEvents(), (QList<QByteArray> { "HELO", "MAIL <>", "RCPT drug@example.org", "DATA 1", "QUIT" }));
        QCOMPARE(program.log().count(u"221 Bye"_s), 1);
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    void sendToMailTakesTheWholeResult()
    {
        Program program(m_server->port());
        QWidget *form = program.form.get();
        QTest::mouseClick(child<QPushButton>(form, u"FlatButton3"_s), Qt::LeftButton);
        auto *result = child<QPlainTextEdit>(form, u"FlatMemo1"_s);
        QVERIFY(!result->toPlainText().isEmpty());
        program.form->YuSoftLabel1Click();
        auto *letter = program.control<QPlainTextEdit>(u"FlatMemo2"_s);
        // Old text in the letter shows that the result replaces it and is not added to it.
        letter->setPlainText(u"старое письмо"_s);

        auto *sendToMail = child<QPushButton>(child<QWidget>(form, u"Panel1"_s), u"FlatButton2"_s);
        QTest::mouseClick(sendToMail, Qt::LeftButton);
        QVERIFY(child<QWidget>(form, u"Panel3"_s)->isVisible());
        for (const QString &area : { u"ScrollBox1"_s, u"Panel2"_s, u"Panel4"_s })
            QVERIFY2(!child<QWidget>(form, area)->isVisible(), qPrintable(area));
        QVERIFY(program.control<ClipPlayer>(u"Animate1"_s)->isActive());
        QCOMPARE(letter->toPlainText(), result->toPlainText());

        // An empty result empties the letter.
        result->clear();
        program.form->YuSoftLabel1Click();
        QTest::mouseClick(sendToMail, Qt::LeftButton);
        QVERIFY(child<QWidget>(form, u"Panel3"_s)->isVisible());
        QCOMPARE(letter->toPlainText(), QString());
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    // A service added in the mail server dialog with STARTTLS and a login, its self-signed certificate
    // pinned by hand: the letter goes encrypted and logged in, the log says so, and the password is
    // in neither SMTP.ini nor the log.
    void aLetterThroughAnEncryptedServiceWithALogin()
    {
        const QString password = u"s3cret-пароль"_s;
        const TestCertificates &certificates = TestCertificates::get();
        // A folder of its own keeps this server's events and letters apart from those of m_server,
        // which runs as well.
        QTemporaryDir secureMail;
        PeerProcess secure(peerScript(u"smtp_server.py"_s),
            { secureMail.path(), u"--cert"_s, certificates.certificatePath(u"self"_s), u"--key"_s,
                certificates.keyPath(u"self"_s), u"--starttls"_s, u"--login"_s, u"user:"_s + password });
        Program program(m_server->port());
        // Queued before the menu entry below opens the dialog, because the handler has to fill it
        // in and confirm it while it is open.
        Dialogs::queueDialogHandler([&](QDialog *dialog) {
            if (!qobject_cast<TForm3 *>(dialog))
                qFatal("not the mail server dialog");
            child<QLineEdit>(dialog, u"FlatEdit6"_s)->setText(u"Secure"_s);
            child<QLineEdit>(dialog, u"FlatEdit1"_s)->setText(u"127.0.0.1"_s);
            child<QLineEdit>(dialog, u"FlatEdit2"_s)->setText(QString::number(secure.port()));
            child<QComboBox>(dialog, u"EncryptionBox"_s)->setCurrentIndex(1);
            // Typed key by key, which makes the edit emit textEdited as for a user; setText() does
            // not.
            QTest::keyClicks(child<QLineEdit>(dialog, u"LoginEdit"_s), u"user"_s);
            child<QLineEdit>(dialog, u"PasswordEdit"_s)->setText(password);
            QTest::mouseClick(child<QPushButton>(dialog, u"FlatButton1"_s), Qt::LeftButton);
        });
        program.form->letterArea()->SerPopUp1Buttons0Click(u"Добавить свой..."_s);
        // The pin line has no section header, so it falls under the last section of the file. That
        // must be [Secure], which the dialog has just added.
        program.folder.writeBytes(u"SMTP.ini"_s,
            program.folder.readBytes(u"SMTP.ini"_s) + "tls_pin=" + certificates.pinText(u"self"_s).toLatin1() + "\r\n");
        // Picked again after the file was changed, so that the sending uses the pin.
        program.form->letterArea()->SerPopUp1Buttons0Click(u"Secure"_s);
        program.control<QPlainTextEdit>(u"FlatMemo2"_s)->setPlainText(u"Тайное письмо"_s);
        program.send(u"drug@example.org"_s);

        QCOMPARE(program.watch->statuses(), allStatuses);
        QCOMPARE(program.log(),
            u"Шифрование: TLS 1.3, сертификат совпал с закреплённым\n"
            u"235 2.7.0 Authentication successful\n\n"
            u"250 2.0.0 Message 1 accepted\n\n"
            u"250 2.0.0 Message 1 accepted\n\n"
            u"221 Bye\n"_s);
        QVERIFY(Dialogs::takeShown().isEmpty());
        // The second EHLO is needed because STARTTLS discards what was agreed before it. The login
        // comes after that, when the connection is already encrypted.
        QCOMPARE(serverEvents(secureMail.path()),
            (QList<QByteArray> { "EHLO", "STARTTLS", "EHLO", "AUTH PLAIN user ok", "MAIL <>", "RCPT drug@example.org",
                "DATA 1", "QUIT" }));
        QFile eml(QDir(secureMail.path()).filePath(u"1.eml"_s));
        QVERIFY(eml.open(QIODevice::ReadOnly));
        QCOMPARE(Cp1251::decode(MimeDecoder::textPart(eml.readAll())), u"Тайное письмо"_s);

        const QByteArray ini = program.folder.readBytes(u"SMTP.ini"_s);
        QVERIFY2(ini.contains("[Secure]\r\nserver=127.0.0.1\r\nport=" + QByteArray::number(secure.port())
                     + "\r\ntls=1\r\nlogin=user\r\n"),
            ini.constData());
        // The password has Cyrillic letters, so its UTF-8 and windows-1251 bytes differ and one
        // search would not find the other.
        const QByteArray secret = password.toUtf8();
        for (const QByteArray &form :
            { secret, Cp1251::encode(password), secret.toBase64(), ("\0user\0" + secret).toBase64() }) {
            QVERIFY(!ini.contains(form));
            QVERIFY(!program.log().toUtf8().contains(form));
        }
    }

    // The service asks for STARTTLS, the server does not offer it: the letter is not sent, and the
    // log says why; nothing but EHLO reached the server.
    void aServerWithoutStartTlsGetsNoLetter()
    {
        Program program(m_server->port());
        program.folder.writeBytes(u"SMTP.ini"_s,
            program.folder.readBytes(u"SMTP.ini"_s) + "[NoTls]\r\nserver=127.0.0.1\r\nport="
                + QByteArray::number(m_server->port()) + "\r\ntls=1\r\nlogin=user\r\n");
        // Passwords are kept in the settings store under the name of the service, apart from
        // SMTP.ini. This one must exist for the log check below to mean something.
        SettingsStore().openKey(SettingsKeys::mailPasswords(), true)->writeString(u"NoTls"_s, u"secret"_s);
        program.form->letterArea()->SerPopUp1Buttons0Click(u"NoTls"_s);
        program.send(u"drug@example.org"_s);

        QCOMPARE(program.watch->statuses(),
            (QStringList { u"Инициализация"_s, u"Подключение..."_s, u"Отсоединение"_s, u"Не отправлено"_s }));
        const QString log = program.log();
        QVERIFY2(
            log.endsWith(
                u"Нет соединения с сервером: Сервер не предлагает шифрование (STARTTLS): письмо не отправлено без него"_s),
            qPrintable(log));
        QVERIFY(!log.contains(u"secret"_s));
        // The session stops right after the server has listed its abilities: no login, sender or
        // recipient was sent in the clear.
        QCOMPARE(serverEvents(), QList<QByteArray> { "EHLO" });
        QVERIFY(Dialogs::takeShown().isEmpty());
    }
};

// Creates the QApplication that widgets need. The moc output is included after it because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(LetterAreaTest)
#include "LetterAreaTest.moc"
