#pragma once

// Panel4, the synchronisation with the maker's server: the step list FlatCheckListBox1, the log
// FlatMemo4, the gauge FlatGauge2, the switches FlatCheckBox2-FlatCheckBox4, the buttons
// "Синхронизировать..." FlatButton5, "Отменить" FlatButton6, "Ввести инфу о себе" FlatButton7 and
// "Настроить Proxy..." FlatButton8, and the transfer mark Image10.

#include "sync/FtpProxySettings.h"

#include <QFrame>

class Picture;
class QCheckBox;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class SettingsKey;

class SyncArea : public QFrame
{
    Q_OBJECT

public:
    explicit SyncArea(QWidget *parent = nullptr);

    const FtpProxySettings &ftpProxy() const { return m_ftpProxy; }
    // Start-up: the FTP proxy stored in the program key.
    void applyStoredProxy(const SettingsKey &programKey);
    // "Синхронизировать..." can be pressed only once a profile has been saved.
    void setSyncEnabled(bool enabled);

    // Handlers.
    void FlatButton7Click();

signals:
    // "Ввести инфу о себе": the profile dialog is to be shown.
    void profileRequested();

private:
    void createControls();

    FtpProxySettings m_ftpProxy;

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
