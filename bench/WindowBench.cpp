// The generator window's first insult over 200 bases of 5,000 words and 10,000 unused words, beside
// the library's first insult and the floor of reading the same files.
//
// A user's first press is the first insult of a program that has just started: its memory is
// fresh from the system, which a benchmark repeating the insult in one process never sees. So each
// of the three is measured in a program of its own as well, started anew for every round (this
// executable with "--first <kind> <program folder> <settings folder>"): the program makes the
// window as start-up does (catalogue, generator area shown, events done) and then times only the
// press, the library's insult or the reading, and prints the milliseconds. The kinds run in turns,
// and Google Benchmark reports the medians of the rounds. The same three are then measured in this
// process, each repeated, as the generator's other benchmarks are.

#include "BaseFolders.h"
#include "generator/WordPoolCache.h"
#include "generator/gui/GeneratorArea.h"
#include "platform/BulkMemory.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "words/BaseCatalogue.h"
#include "words/BaseFiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int rounds = 9;

// What a program of its own measures.
const char *const kindWindow = "window";
const char *const kindLibrary = "library";
const char *const kindRead = "read";

double milliseconds(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// The floor: every file that an insult reads (the bases, the unused-words list, the templates)
// opened and read whole, all held at once, into one block of memory taken as the pools take theirs.
std::shared_ptr<BulkMemory> readFiles()
{
    QStringList files = BaseFiles::list();
    files << ProgramFolder::resolve(u"DontUsed.lst"_s) << ProgramFolder::resolve(u"Mask.txt"_s);
    qint64 total = 0;
    for (const QString &path : std::as_const(files))
        total += QFileInfo(path).size();
    std::shared_ptr<BulkMemory> memory = BulkMemory::reserve(total + 16 * files.size());
    for (const QString &path : std::as_const(files)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        const qint64 size = file.size();
        if (file.read(memory->take(size), size) != size)
            std::abort();
    }
    return memory;
}

// The window as start-up leaves it: the stored settings read, the catalogue rebuilt from the files
// (every base checked) and the generator area shown, with nothing left to do.
class Window
{
public:
    explicit Window(const QString &settingsFolder)
        : m_store(settingsFolder + u"/Grumbex.sqlite"_s)
    {
        // Start-up reads the store (the profile, the stored settings) before the window is shown, so a
        // first press never opens it for the first time in the program.
        m_store.openKey(SettingsKeys::program(), false);
        m_catalogue.UpdateListBD();
        m_area = std::make_unique<GeneratorArea>(&m_catalogue, m_store);
        m_area->resize(500, 393);
        m_area->show();
        QCoreApplication::processEvents();
        m_button = m_area->findChild<QPushButton *>(u"FlatButton3"_s);
        if (!m_button)
            std::abort();
    }

    const BaseCatalogue &catalogue() const { return m_catalogue; }

    // A press of "Сгенерировать ругательство" until the window shows the insult.
    void press()
    {
        m_button->click();
        QCoreApplication::processEvents();
        if (m_area->lastResult().isEmpty())
            std::abort();
    }

private:
    SettingsStore m_store;
    BaseCatalogue m_catalogue;
    std::unique_ptr<GeneratorArea> m_area;
    QPushButton *m_button = nullptr;
};

// A program of its own: sets up the window and measures the one kind.
int measureFirst(const char *kind, const QString &programFolder, const QString &settingsFolder)
{
    ProgramFolder::setOverride(programFolder);
    Window window(settingsFolder);
    QElapsedTimer clock;
    if (std::strcmp(kind, kindWindow) == 0) {
        clock.start();
        window.press();
    } else if (std::strcmp(kind, kindLibrary) == 0) {
        clock.start();
        WordPoolCache cache;
        if (CurseBuilder::buildFrom(
                benchPerson, Sex::Male, benchBirthDate, cache.pools(window.catalogue().checkedNames()))
                .isEmpty())
            std::abort();
    } else {
        clock.start();
        benchmark::DoNotOptimize(readFiles());
    }
    std::printf("%.3f\n", milliseconds(clock));
    return 0;
}

// The settings of the programs: on a RAM disk where there is one, so that the sync of the counters
// that every press writes (the same whatever the bases) does not blur the comparison with the disk's
// other work.
QString settingsParent()
{
    const QString ramDisk = u"/dev/shm"_s;
    return QFileInfo(ramDisk).isDir() && QFileInfo(ramDisk).isWritable() ? ramDisk : QDir::tempPath();
}

// The program folders measured, and the settings of the programs started.
struct Folders
{
    ManyBases manyBases;
    // The shipped base alone: what the same press costs without the large bases.
    ProgramFolderFixture shipped;
    QTemporaryDir settings { settingsParent() + u"/grumbex-bench-XXXXXX"_s };
};

Folders *folders = nullptr;

// The milliseconds of each round, by the benchmark's name.
std::map<std::string, std::vector<double>> samples;

double firstInProgram(const char *kind, const QString &programFolder)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(),
        { u"--first"_s, QString::fromLatin1(kind), programFolder, folders->settings.path() });
    if (!program.waitForFinished(-1) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        qFatal("the program measuring %s failed: %s", kind, program.readAllStandardError().constData());
    bool ok = false;
    const double time = program.readAllStandardOutput().trimmed().toDouble(&ok);
    if (!ok)
        qFatal("the program measuring %s gave no time", kind);
    return time;
}

// The rounds of the programs of their own, each round in another order.
void measureInPrograms()
{
    struct Kind
    {
        const char *name;
        const char *kind;
        QString folder;
    };
    const Kind kinds[] = {
        { "WindowFirstInProgram", kindWindow, folders->manyBases.folder() },
        { "LibraryFirstInProgram", kindLibrary, folders->manyBases.folder() },
        { "ReadFilesInProgram", kindRead, folders->manyBases.folder() },
        { "WindowShippedInProgram", kindWindow, folders->shipped.folder() },
    };
    constexpr int kindCount = int(std::size(kinds));
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < kindCount; ++i) {
            const Kind &kind = kinds[(round + i) % kindCount];
            samples[kind.name].push_back(firstInProgram(kind.kind, kind.folder));
        }
    }
}

// Hands the measured rounds to Google Benchmark, one repetition each.
void replay(benchmark::State &state, const std::string &name)
{
    static std::map<std::string, size_t> next;
    for (auto _ : state)
        state.SetIterationTime(samples.at(name).at(next[name]++) / 1e3);
}

// The same in this process, repeated.
void BM_ReadFiles(benchmark::State &state)
{
    folders->manyBases.use();
    for (auto _ : state)
        benchmark::DoNotOptimize(readFiles());
}

void BM_LibraryFirstInsult(benchmark::State &state)
{
    folders->manyBases.use();
    const QStringList checked = folders->manyBases.names();
    for (auto _ : state) {
        WordPoolCache cache;
        benchmark::DoNotOptimize(CurseBuilder::buildFrom(benchPerson, Sex::Male, benchBirthDate, cache.pools(checked)));
    }
}

// A new window for every press, made before the clock starts.
void BM_WindowFirstInsult(benchmark::State &state)
{
    folders->manyBases.use();
    for (auto _ : state) {
        Window window(folders->settings.path());
        QElapsedTimer clock;
        clock.start();
        window.press();
        state.SetIterationTime(milliseconds(clock) / 1e3);
    }
}

void printDifference(const RatioReporter &reporter, const char *what, const std::string &run, const std::string &base)
{
    const std::optional<double> time = reporter.milliseconds(run);
    const std::optional<double> baseTime = reporter.milliseconds(base);
    if (time && baseTime)
        std::printf("%-58s %8.1f ms\n", what, *time - *baseTime);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--first") == 0)
        return measureFirst(argv[2], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));

    benchmark::Initialize(&argc, argv);
    Folders made;
    folders = &made;
    QFile::copy(QStringLiteral(GRUMBEX_DATA_DIR "/BD/1.txt"), made.shipped.path(u"BD/1.txt"_s));
    ProgramFolderFixture::letSettle();
    measureInPrograms();

    for (const char *name :
        { "WindowFirstInProgram", "LibraryFirstInProgram", "ReadFilesInProgram", "WindowShippedInProgram" }) {
        benchmark::RegisterBenchmark(name, [name](benchmark::State &state) { replay(state, name); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(rounds)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark("ReadFiles", BM_ReadFiles)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LibraryFirstInsult", BM_LibraryFirstInsult)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WindowFirstInsult", BM_WindowFirstInsult)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n200 bases of 5,000 words (%.1f MB), 10,000 unused words; medians of %d programs in turns:\n",
        double(made.manyBases.bytes()) / 1e6, rounds);
    printDifference(reporter, "window first insult - library's (aim: at most 50 ms)", "WindowFirstInProgram",
        "LibraryFirstInProgram");
    reporter.printRatio(
        "window first insult / reading the files (aim: at most 3)", "WindowFirstInProgram", "ReadFilesInProgram");
    reporter.printRatio("library first insult / reading the files", "LibraryFirstInProgram", "ReadFilesInProgram");
    printDifference(reporter, "window first insult - the same on the shipped base", "WindowFirstInProgram",
        "WindowShippedInProgram");
    printDifference(reporter, "window first insult - library's repeated in one process", "WindowFirstInProgram",
        "LibraryFirstInsult");
    std::printf("Repeated in one process:\n");
    printDifference(reporter, "window first insult - library's", "WindowFirstInsult", "LibraryFirstInsult");
    reporter.printRatio("window first insult / reading the files", "WindowFirstInsult", "ReadFiles");
    reporter.printRatio("library first insult / reading the files", "LibraryFirstInsult", "ReadFiles");
    benchmark::Shutdown();
    return 0;
}
