/*
 * Creates the dialog when there is none; the QPointer becomes null if the owner deletes it.
 */
#include "platform/gui/ServerDialog.h"

#include "platform/gui/TForm3.h"

TForm3 *ServerDialog::get()
{
    if (!m_dialog)
        m_dialog = new TForm3(m_installation.exampleSmtpHost(), m_owner);
    return m_dialog;
}
