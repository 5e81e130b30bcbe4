#pragma once

// Panel4, the synchronisation with the maker's server: the step list FlatCheckListBox1, the log
// FlatMemo4, the gauge FlatGauge2, the switches FlatCheckBox2-FlatCheckBox4, the buttons
// "Синхронизировать..." FlatButton5, "Отменить" FlatButton6, "Ввести инфу о себе" FlatButton7 and
// "Настроить Proxy..." FlatButton8, the transfer mark Image10, and the connection of the FTP client
// NMFTP1, whose runs go in a thread of their own (SyncJob).

#include "platform/InstallSettings.h"
#include "sync/FtpClient.h"
#include "sync/SyncProgress.h"
#include "sync/SyncRun.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QPointer>

class BaseCatalogue;
class Picture;
class QCheckBox;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class ServerDialog;
class SettingsKey;
class SettingsStore;
class SyncJob;
class TForm4;

class SyncArea : public QFrame
{
    Q_OBJECT

public:
    // The run works in programFolder (ending with "/"); the maker's server, account and update key
    // come from the installation.
    SyncArea(BaseCatalogue *catalogue, ServerDialog *serverDialog, const SettingsStore &store,
        InstallSettings installation, const QString &programFolder, QWidget *parent = nullptr);
    ~SyncArea() override;

    // Where the FTP client connects: the maker's server and account, and the proxy.
    const FtpSettings &ftpSettings() const { return NMFTP1; }
    SyncJob *syncJob() const { return m_job; }

    // Start-up: the maker's server and account, and the FTP proxy stored in the program key.
    void setUpFtpClient();
    void applyStoredProxy(const SettingsKey &programKey);
    // "Синхронизировать..." can be pressed only once a profile has been saved.
    void setSyncEnabled(bool enabled);

    // Handlers.
    void FlatButton5Click();
    void FlatButton6Click();
    void FlatButton7Click();
    void FlatButton8Click();

    // A run is under way; closing the window cancels it and waits for it to end.
    bool isSyncRunning() const;

signals:
    // "Ввести инфу о себе": the profile dialog is to be shown.
    void profileRequested();
    // Swaptail has been started to put an update in place: the program is to end.
    void programEndRequested();

private:
    void createControls();
    SyncRun::Prompts prompts();
    void runEnded(const QString &error);
    void showSteps(const SyncProgress::Marks &done, int highlighted);
    void showGauge();
    void showGaugeSoon(qint64 maximum, qint64 progress);
    void replaceLog(const QString &text);
    void appendToLog(const QString &line);

    BaseCatalogue *m_catalogue;
    ServerDialog *m_serverDialog;
    const SettingsStore &m_store;
    InstallSettings m_installation;
    bool m_syncAllowed = true;

    FtpSettings NMFTP1;
    SyncJob *m_job = nullptr;
    // The base selection dialog, created by the first run that needs it and kept.
    QPointer<TForm4> m_form4;
    // The gauge is drawn at most every few tens of milliseconds while a transfer moves it.
    QTimer *m_gaugeTimer = nullptr;
    QElapsedTimer m_gaugeShown;
    qint64 m_gaugeMaximum = 100;
    qint64 m_gaugeProgress = SyncProgress::gaugeMinimum;

    QProgressBar *FlatGauge2 = nullptr;
    QPushButton *FlatButton5 = nullptr;
    QPushButton *FlatButton6 = nullptr;
    QPushButton *FlatButton7 = nullptr;
    QPushButton *FlatButton8 = nullptr;
    QPlainTextEdit *FlatMemo4 = nullptr;
    QListWidget *FlatCheckListBox1 = nullptr;
    QCheckBox *FlatCheckBox2 = nullptr;
    QCheckBox *FlatCheckBox3 = nullptr;
    QCheckBox *FlatCheckBox4 = nullptr;
    Picture *Image10 = nullptr;
};
