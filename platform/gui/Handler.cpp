#include "platform/gui/Handler.h"

#include "platform/GrumbexError.h"
#include "platform/gui/Dialogs.h"

#include <QString>

void runHandler(QWidget *parent, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const GrumbexError &error) {
        Dialogs::errorBox(parent, error.text());
    } catch (const std::exception &error) {
        Dialogs::errorBox(parent, QString::fromLocal8Bit(error.what()));
    }
}
