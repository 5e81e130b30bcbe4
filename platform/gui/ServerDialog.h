#pragma once

#include "platform/InstallSettings.h"

#include <QPointer>

class QWidget;
class TForm3;

// The mail server dialog shared by the letter's service menu and the synchronisation's proxy
// button: created on first use, owned by the main window and kept for the rest of the run, so its
// fields show what was last entered by either use.
class ServerDialog
{
public:
    ServerDialog(QWidget *owner, InstallSettings installation)
        : m_owner(owner)
        , m_installation(std::move(installation))
    { }

    TForm3 *get();

private:
    QWidget *m_owner;
    // Names the example SMTP server of the dialog.
    InstallSettings m_installation;
    QPointer<TForm3> m_dialog;
};
