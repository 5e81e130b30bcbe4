#pragma once

// Panel3, the anonymous letter: sender FlatEdit4/FlatEdit3, recipient FlatEdit1, subject FlatEdit2,
// text FlatMemo2, "Отправить" FlatButton4, the service menu SpeedButton1/SerPopUp1, the status line
// Label11, the progress FlatGauge1, the server log FlatMemo3, the clip Animate1 and the mail server of
// the SMTP client SMTP20001, whose sendings go in a thread of their own (LetterJob).

#include "mail/MailServerSettings.h"
#include "platform/InstallSettings.h"

#include <QFrame>
#include <QString>

class ClipPlayer;
class LetterJob;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class MailServices;
class ServerDialog;
class SettingsKey;
class SettingsStore;
struct NewMailService;

class LetterArea : public QFrame
{
    Q_OBJECT

public:
    // The installation gives the author's address and the SMTP host of a service that names none.
    LetterArea(ServerDialog *serverDialog, const SettingsStore &store, InstallSettings installation,
        QWidget *parent = nullptr);
    ~LetterArea() override;

    // The mail server that letters go through.
    const MailServerSettings &mailServerSettings() const { return SMTP20001; }
    void setMailServerSettings(const MailServerSettings &settings) { SMTP20001 = settings; }
    LetterJob *letterJob() const { return m_job; }
    // A letter is on its way; closing the window cancels it and waits for it to end.
    bool isSending() const;

    // The letter's text becomes this one (the generator's insult).
    void setLetterText(const QString &text);
    // The mail clip plays while the area is shown.
    void setClipActive(bool active);

    // Start-up: the clip from its file, the mail server of the first service, the stored mail server.
    void assignMailAnimation();
    void setUpMailServer();
    void applyStoredMailSettings(const SettingsKey &programKey);

    // Handlers.
    void FlatButton4Click();
    void SMTP20001Progress(qint64 total, qint64 current);
    void SpeedButton1Click();
    void SerPopUp1Buttons0Click(const QString &caption);

private:
    void createControls();
    // The catalogue of mail services of the program folder.
    MailServices serviceCatalogue() const;
    void addReplyToLog(const QString &reply);
    void sendingEnded(const QString &error);
    // Adds the service to the catalogue, and keeps or forgets the password of its login.
    void addService(const NewMailService &service);

    ServerDialog *m_serverDialog;
    const SettingsStore &m_store;
    InstallSettings m_installation;
    LetterJob *m_job = nullptr;

    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label10 = nullptr;
    QLabel *Label11 = nullptr;
    QLineEdit *FlatEdit1 = nullptr;
    QLineEdit *FlatEdit2 = nullptr;
    QLineEdit *FlatEdit3 = nullptr;
    QLineEdit *FlatEdit4 = nullptr;
    QPlainTextEdit *FlatMemo2 = nullptr;
    QPlainTextEdit *FlatMemo3 = nullptr;
    QPushButton *FlatButton4 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QProgressBar *FlatGauge1 = nullptr;
    ClipPlayer *Animate1 = nullptr;
    MailServerSettings SMTP20001;
    QMenu *SerPopUp1 = nullptr;
};
