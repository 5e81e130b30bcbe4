#include "platform/gui/Handler.h"

#include "platform/FileLock.h"
#include "platform/GrumbexError.h"
#include "platform/SettingsStore.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ProblemTexts.h"

#include <QPointer>
#include <QString>

namespace {

// Handlers running now, one inside another while a modal dialog or a network wait runs.
int runningHandlers = 0;

} // namespace

void runHandler(QWidget *parent, const std::function<void()> &handler)
{
    const QPointer<QWidget> window(parent);
    ++runningHandlers;
    try {
        handler();
    } catch (const FileLock::BusyError &error) {
        Dialogs::errorBox(window, ProblemTexts::fileBusy(error.path()));
    } catch (const GrumbexError &error) {
        Dialogs::errorBox(window, error.text());
    } catch (const std::exception &error) {
        Dialogs::errorBox(window, QString::fromLocal8Bit(error.what()));
    }
    --runningHandlers;
    // A settings store that cannot be read or written is told once, when the outermost handler is
    // over; the program goes on without storing.
    if (runningHandlers == 0) {
        if (const std::optional<SettingsProblem> problem = SettingsStore::takeProblem())
            Dialogs::notice(window, ProblemTexts::settingsStore(*problem));
    }
}
