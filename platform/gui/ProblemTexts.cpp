/*
 * Words the Russian messages for a settings file that cannot be used and for a file in use by
 * another copy of the program. Paths are shown with the platform's own separators.
 */
#include "platform/gui/ProblemTexts.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace {

QString describe(SettingsProblem::Kind kind)
{
    using Kind = SettingsProblem::Kind;
    switch (kind) {
    case Kind::Damaged:
        return u"файл повреждён"_s;
    case Kind::Foreign:
        return u"в файле хранятся данные другой программы"_s;
    case Kind::Newer:
        return u"файл записан более новой версией программы"_s;
    case Kind::Locked:
        return u"файл занят другой программой"_s;
    case Kind::ReadOnly:
        return u"файл защищён от записи"_s;
    case Kind::CannotCreate:
        return u"файл невозможно создать"_s;
    case Kind::Unreadable:
        // Shares the general text below the switch. Without a default label the compiler can warn
        // when a new kind has no case.
        break;
    }
    return u"файл невозможно прочитать"_s;
}

} // namespace

namespace ProblemTexts {

QString settingsStore(const SettingsProblem &problem)
{
    // Both values go into one arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    return u"Не удаётся прочитать или сохранить настройки программы в файле %1 (%2). Пока это так, "
           u"счётчики, имена, профиль и выбранная почтовая служба не сохраняются. Сам файл программа "
           u"не изменяет и не удаляет."_s.arg(QDir::toNativeSeparators(problem.path), describe(problem.kind));
}

QString fileBusy(const QString &path)
{
    return u"Файл %1 занят: его сейчас изменяет другая копия программы. Ничего не изменено, "
           u"повторите через несколько секунд."_s.arg(QDir::toNativeSeparators(path));
}

} // namespace ProblemTexts
