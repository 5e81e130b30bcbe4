/*
 * Compares, word for word, the Russian texts that ProblemTexts builds about the program's files. A
 * table pairs a problem kind with the reason expected in brackets, and one parameterised test sets
 * path and reason into the whole sentence; the text for a busy file has a test of its own. A
 * change of wording has to be made here too.
 */
#include "platform/gui/ProblemTexts.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = SettingsProblem::Kind;

struct NoticeCase
{
    const char *name;
    Kind kind;
    QString reason;
};

void PrintTo(const NoticeCase &c, std::ostream *out)
{
    *out << c.name;
}

class StoreNotice : public testing::TestWithParam<NoticeCase>
{
};

// The notice of a store that cannot be used names the file and says what is wrong with it.
TEST_P(StoreNotice, NamesTheFileAndTheReason)
{
    const QString path = u"/home/вася/.config/Tamzor/Grumbex.sqlite"_s;
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the path would not
    // be taken for a marker.
    EXPECT_EQ(ProblemTexts::settingsStore({ path, GetParam().kind }),
        u"Не удаётся прочитать или сохранить настройки программы в файле %1 (%2). Пока это так, счётчики, "
        u"имена, профиль и выбранная почтовая служба не сохраняются. Сам файл программа не изменяет и не "
        u"удаляет."_s.arg(path, GetParam().reason));
}

// The row's name ends the test's name, so it must be unique and hold letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StoreNotice,
    testing::Values(NoticeCase { "Damaged", Kind::Damaged, u"файл повреждён"_s },
        NoticeCase { "Foreign", Kind::Foreign, u"в файле хранятся данные другой программы"_s },
        NoticeCase { "Newer", Kind::Newer, u"файл записан более новой версией программы"_s },
        NoticeCase { "Locked", Kind::Locked, u"файл занят другой программой"_s },
        NoticeCase { "ReadOnly", Kind::ReadOnly, u"файл защищён от записи"_s },
        NoticeCase { "CannotCreate", Kind::CannotCreate, u"файл невозможно создать"_s },
        NoticeCase { "Unreadable", Kind::Unreadable, u"файл невозможно прочитать"_s }),
    [](const testing::TestParamInfo<NoticeCase> &row) { return std::string(row.param.name); });

TEST(ProblemTexts, ABusyFileIsNamed)
{
    EXPECT_EQ(ProblemTexts::fileBusy(u"/opt/Grumbex/BD/1.txt"_s),
        u"Файл /opt/Grumbex/BD/1.txt занят: его сейчас изменяет другая копия программы. Ничего не изменено, "
        u"повторите через несколько секунд."_s);
}

} // namespace
