/*
 * Builds the dialog only when none is held yet, with m_owner as parent.
 */
#include "mail/gui/ServerDialog.h"

#include "mail/gui/TForm3.h"

TForm3 *ServerDialog::get()
{
    if (!m_dialog)
        m_dialog = new TForm3(m_owner);
    return m_dialog;
}
