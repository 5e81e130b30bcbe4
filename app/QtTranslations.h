#pragma once

#include <QString>

// Qt's own texts in the program's language: the standard buttons of message boxes and dialogs
// ("Да", "Нет", "Отмена"), the context menus of edit fields ("Копировать", "Выделить всё"), the
// input dialog and the others come from Qt's Russian translation, which the system's Qt keeps
// ("qtbase_ru.qm", Debian's package qt6-translations-l10n).
class QtTranslations
{
public:
    // Loads the translation into the running application; false, and Qt speaks English, when the
    // system has none. Once per run is enough; a second call does nothing more.
    static bool install();
    // Where the system's Qt keeps its translations.
    static QString folder();
};
