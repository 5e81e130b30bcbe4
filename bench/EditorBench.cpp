// The word base editor over a base of a hundred thousand words: refreshing the word list, adding
// a word and deleting one, each through the editor's own commands.

#include "platform/ProgramFolder.h"
#include "platform/gui/Dialogs.h"
#include "words/BaseCatalogue.h"
#include "words/LineFile.h"
#include "words/gui/EditorArea.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int wordCount = 100000;

// A program folder with one large base, and the editor on it.
class LargeBase
{
public:
    LargeBase()
    {
        ProgramFolder::setOverride(m_dir.path());
        QStringList lines { u"Прикольные"_s };
        for (int i = 0; i < wordCount; ++i)
            lines.append(u"11слово%1"_s.arg(i));
        QDir().mkpath(m_dir.path() + u"/BD"_s);
        LineFile::save(m_dir.path() + u"/BD/1.txt"_s, lines);
        Dialogs::setTestMode(true);
        m_catalogue.UpdateListBD();
        m_editor = std::make_unique<EditorArea>(&m_catalogue);
        m_editor->setCurrentBase(m_catalogue.name(0));
    }

    EditorArea &form() { return *m_editor; }
    QAbstractItemView *list() { return m_editor->findChild<QAbstractItemView *>(u"ListBox1"_s); }

private:
    QTemporaryDir m_dir;
    BaseCatalogue m_catalogue;
    std::unique_ptr<EditorArea> m_editor;
};

LargeBase *largeBase = nullptr;

LargeBase &fixture()
{
    return *largeBase;
}

void BM_RefreshWordList(benchmark::State &state)
{
    EditorArea &form = fixture().form();
    for (auto _ : state)
        form.ReloadEditorList();
    state.counters["words"] = fixture().list()->model()->rowCount();
}

void BM_AddWord(benchmark::State &state)
{
    EditorArea &form = fixture().form();
    int n = 0;
    for (auto _ : state) {
        Dialogs::queueAnswer(u"новое%1"_s.arg(n++));
        form.ToolButton9Click();
    }
}

void BM_DeleteWord(benchmark::State &state)
{
    EditorArea &form = fixture().form();
    QAbstractItemView *list = fixture().list();
    for (auto _ : state) {
        state.PauseTiming();
        Dialogs::queueAnswer(u"удаляемое"_s);
        form.ToolButton9Click();
        const int last = list->model()->rowCount() - 1;
        list->selectionModel()->select(list->model()->index(last, 0), QItemSelectionModel::ClearAndSelect);
        state.ResumeTiming();
        form.ToolButton10Click();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    LargeBase base;
    largeBase = &base;
    fixture().form().ReloadEditorList();
    benchmark::RegisterBenchmark("RefreshWordList", BM_RefreshWordList)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("AddWord", BM_AddWord)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DeleteWord", BM_DeleteWord)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
