// The word base editor over one base of some sixty megabytes and four million lines, and over one
// of a hundred thousand words: refreshing the word list, adding a word, deleting one and checking
// one, each through the editor's own commands. Beside them the floors, reading the file alone (the
// least a refresh does) and reading it and writing it back once (the least a command that changes
// it does), and the same commands done the whole-list way, with a text for every line.

#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "platform/ProgramFolder.h"
#include "platform/TextCompare.h"
#include "platform/gui/Dialogs.h"
#include "words/BaseCatalogue.h"
#include "words/LineFile.h"
#include "words/gui/EditorArea.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringListModel>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int largeBaseLines = 4'000'000;
constexpr int smallBaseWords = 100'000;

const QByteArray codes[] = { "11", "12", "21", "22", "3" };

// A program folder with one base, and the editor on it showing the masculine nouns.
class EditedBase
{
public:
    EditedBase(int lines, bool mixedClasses)
    {
        QByteArray bytes = Cp1251::encode(u"Большая\r\n"_s);
        bytes.reserve(qsizetype(lines) * 14);
        const QByteArray stem = Cp1251::encode(u"слово"_s);
        for (int line = 1; line < lines; ++line) {
            bytes += mixedClasses ? codes[line % 5] : codes[0];
            bytes += stem;
            bytes += QByteArray::number(line);
            bytes += "\r\n";
        }
        QDir().mkpath(m_dir.path() + u"/BD"_s);
        QFile file(path());
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
        m_size = bytes.size();
    }

    void use()
    {
        ProgramFolder::setOverride(m_dir.path());
        if (m_editor)
            return;
        m_catalogue.UpdateListBD();
        m_editor = std::make_unique<EditorArea>(&m_catalogue);
        m_editor->setCurrentBase(m_catalogue.name(0));
        m_editor->ReloadEditorList();
    }

    QString path() const { return m_dir.path() + u"/BD/1.txt"_s; }
    qsizetype size() const { return m_size; }
    EditorArea &form() { return *m_editor; }
    QAbstractItemView *list() { return m_editor->findChild<QAbstractItemView *>(u"ListBox1"_s); }

private:
    QTemporaryDir m_dir;
    qsizetype m_size = 0;
    BaseCatalogue m_catalogue;
    std::unique_ptr<EditorArea> m_editor;
};

EditedBase *largeBase = nullptr;
EditedBase *smallBase = nullptr;

EditedBase &fixture(const benchmark::State &state)
{
    return state.range(0) == 0 ? *largeBase : *smallBase;
}

// The least a refresh does: the file read.
void BM_ReadFloor(benchmark::State &state)
{
    EditedBase &base = fixture(state);
    base.use();
    for (auto _ : state)
        benchmark::DoNotOptimize(LineFile::readBytes(base.path()));
}

// The least a command that changes the file does: the file read and written back once.
void BM_WriteFloor(benchmark::State &state)
{
    EditedBase &base = fixture(state);
    base.use();
    for (auto _ : state)
        AtomicFile::write(base.path(), LineFile::readBytes(base.path()));
}

// The commands done the whole-list way, as the editor did them before it worked on the file's bytes:
// every line of the file decoded into a text of its own, a command changing the list of lines and
// writing it back whole, and the word list refreshed afresh into a list of texts.
class TextList
{
public:
    explicit TextList(const QString &path)
        : m_path(path)
    { }

    void refresh()
    {
        const QStringList lines = LineFile::load(m_path);
        QStringList words;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i].startsWith(u"11"_s))
                words.append(lines[i].mid(2));
        }
        m_model.setStringList({});
        m_model.setStringList(words);
    }

    void add(const QString &word)
    {
        QStringList lines = LineFile::load(m_path);
        const QString line = u"11"_s + word;
        if (std::none_of(
                lines.cbegin(), lines.cend(), [&line](const QString &l) { return TextCompare::sameText(l, line); }))
            lines.append(line);
        LineFile::save(m_path, lines);
        refresh();
    }

    void remove(const QString &word)
    {
        QStringList lines = LineFile::load(m_path);
        const QString line = u"11"_s + word;
        const auto found = std::find_if(
            lines.cbegin() + 1, lines.cend(), [&line](const QString &l) { return TextCompare::sameText(l, line); });
        if (found == lines.cend())
            std::abort();
        lines.erase(found);
        LineFile::save(m_path, lines);
        refresh();
    }

    int rowCount() const { return m_model.rowCount(); }

private:
    QString m_path;
    QStringListModel m_model;
};

void BM_TextListRefresh(benchmark::State &state)
{
    EditedBase &base = fixture(state);
    base.use();
    TextList list(base.path());
    for (auto _ : state)
        list.refresh();
    state.counters["words"] = list.rowCount();
}

void BM_TextListAdd(benchmark::State &state)
{
    EditedBase &base = fixture(state);
    base.use();
    TextList list(base.path());
    int n = 0;
    for (auto _ : state)
        list.add(u"старое%1"_s.arg(n++));
    state.counters["words"] = list.rowCount();
}

void BM_TextListDelete(benchmark::State &state)
{
    EditedBase &base = fixture(state);
    base.use();
    TextList list(base.path());
    for (auto _ : state) {
        state.PauseTiming();
        list.add(u"удаляемое"_s);
        state.ResumeTiming();
        list.remove(u"удаляемое"_s);
    }
    state.counters["words"] = list.rowCount();
}

// The word list shown afresh: the class changes on every refresh.
void BM_RefreshWordList(benchmark::State &state)
{
    EditedBase &base = fixture(state);
    base.use();
    QAbstractButton *classes[] = { base.form().findChild<QAbstractButton *>(u"ToolButton2"_s),
        base.form().findChild<QAbstractButton *>(u"ToolButton1"_s) };
    int n = 0;
    for (auto _ : state) {
        classes[n++ % 2]->setChecked(true);
        base.form().ReloadEditorList();
    }
    state.counters["words"] = base.list()->model()->rowCount();
    classes[1]->setChecked(true);
    base.form().ReloadEditorList();
}

void BM_AddWord(benchmark::State &state)
{
    EditedBase &base = fixture(state);
    base.use();
    int n = 0;
    for (auto _ : state) {
        Dialogs::queueAnswer(u"новое%1"_s.arg(n++));
        base.form().ToolButton9Click();
    }
    state.counters["words"] = base.list()->model()->rowCount();
}

void BM_DeleteWord(benchmark::State &state)
{
    EditedBase &base = fixture(state);
    base.use();
    QAbstractItemView *list = base.list();
    for (auto _ : state) {
        state.PauseTiming();
        Dialogs::queueAnswer(u"удаляемое"_s);
        base.form().ToolButton9Click();
        const int last = list->model()->rowCount() - 1;
        list->selectionModel()->select(list->model()->index(last, 0), QItemSelectionModel::ClearAndSelect);
        state.ResumeTiming();
        base.form().ToolButton10Click();
    }
    state.counters["words"] = list->model()->rowCount();
}

// Checking a word that no base holds: every line of every base looked at.
void BM_CheckWord(benchmark::State &state)
{
    EditedBase &base = fixture(state);
    base.use();
    for (auto _ : state) {
        Dialogs::queueAnswer(u"нигде"_s);
        base.form().ToolButton14Click();
    }
    if (Dialogs::takeShown().constLast().text != u"Такого слова нет ни в одной базе!\n\rМожете добавить"_s)
        std::abort();
}

void registerOn(const char *name, void (*function)(benchmark::State &), int fixtureArg, int iterations)
{
    benchmark::RegisterBenchmark(name, function)
        ->Arg(fixtureArg)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    Dialogs::setTestMode(true);

    // Argument 0: four million lines of all classes; 1: a hundred thousand masculine nouns.
    EditedBase large(largeBaseLines, true);
    EditedBase small(smallBaseWords + 1, false);
    largeBase = &large;
    smallBase = &small;
    for (const int fixtureArg : { 0, 1 }) {
        const int iterations = fixtureArg == 0 ? 3 : 20;
        registerOn("ReadFloor", BM_ReadFloor, fixtureArg, iterations);
        registerOn("WriteFloor", BM_WriteFloor, fixtureArg, iterations);
        registerOn("TextListRefresh", BM_TextListRefresh, fixtureArg, iterations);
        registerOn("TextListAdd", BM_TextListAdd, fixtureArg, iterations);
        registerOn("TextListDelete", BM_TextListDelete, fixtureArg, iterations);
        registerOn("RefreshWordList", BM_RefreshWordList, fixtureArg, iterations);
        registerOn("AddWord", BM_AddWord, fixtureArg, iterations);
        registerOn("DeleteWord", BM_DeleteWord, fixtureArg, iterations);
        registerOn("CheckWord", BM_CheckWord, fixtureArg, iterations);
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const struct
    {
        const char *arg;
        const char *title;
        qsizetype size;
    } fixtures[] = { { "0", "4,000,000 lines", large.size() }, { "1", "100,000 words", small.size() } };
    for (const auto &f : fixtures) {
        std::printf("\nBase of %s (%.1f MB):\n", f.title, double(f.size) / 1e6);
        // A run on this fixture, by its benchmark's name.
        const auto on = [&f](const char *name) { return std::string(name) + '/' + f.arg; };
        reporter.printTime("refresh (under 1 s)", on("RefreshWordList"));
        reporter.printTime("add a word (under 0.5 s)", on("AddWord"));
        reporter.printTime("delete a word (under 0.5 s)", on("DeleteWord"));
        reporter.printTime("check a word", on("CheckWord"));
        reporter.printRatio("refresh / reading the file", on("RefreshWordList"), on("ReadFloor"));
        reporter.printRatio("add / reading and writing the file once", on("AddWord"), on("WriteFloor"));
        reporter.printRatio("delete / reading and writing the file once", on("DeleteWord"), on("WriteFloor"));
        reporter.printRatio("whole-list refresh / refresh", on("TextListRefresh"), on("RefreshWordList"));
        reporter.printRatio("whole-list add / add", on("TextListAdd"), on("AddWord"));
        reporter.printRatio("whole-list delete / delete", on("TextListDelete"), on("DeleteWord"));
    }
    benchmark::Shutdown();
    return 0;
}
