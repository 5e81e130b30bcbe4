// Runs the built Swaptail in throw-away program folders and checks what it leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char *kTitle = "Обновление программы \"Grumbex\"";
constexpr const char *kLaunchMarker = "launched";
constexpr auto kPatience = 20s;

// A fake main program: it writes down its version, its working folder, whether it leads a session of its own and
// where its standard streams lead.
std::string mainProgramScript(const std::string &version)
{
    return "#!/bin/sh\n"
           "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
           "set -- $(cat /proc/$$/stat)\n"
           "if [ \"$6\" = \"$$\" ]; then session=own; else session=inherited; fi\n"
           "printf '%s\\n' '"
        + version + "' \"$(pwd -P)\" \"$session\" \"$in\" \"$out\" \"$err\" > launched.tmp\n" + "mv launched.tmp "
        + kLaunchMarker + "\n";
}

enum class Kind { File, MainProgram, Folder, Fifo, Link };

// One entry of a program folder: a file with its contents, a fake main program of a version, a folder, a named pipe
// or a symbolic link to `data`.
struct Entry
{
    std::string path;
    Kind kind;
    std::string data;
    fs::perms perms;
};

Entry file(std::string path, std::string contents, fs::perms perms = static_cast<fs::perms>(0644))
{
    return { std::move(path), Kind::File, std::move(contents), perms };
}

Entry mainProgram(std::string path, std::string version, fs::perms perms = static_cast<fs::perms>(0755))
{
    return { std::move(path), Kind::MainProgram, std::move(version), perms };
}

Entry folder(std::string path)
{
    return { std::move(path), Kind::Folder, {}, fs::perms::none };
}

Entry fifo(std::string path)
{
    return { std::move(path), Kind::Fifo, {}, fs::perms::none };
}

Entry link(std::string path, std::string target)
{
    return { std::move(path), Kind::Link, std::move(target), fs::perms::none };
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Every entry under a folder with its type, permissions and contents, without following links.
std::map<std::string, std::string> snapshot(const fs::path &root)
{
    std::map<std::string, std::string> entries;
    if (!fs::exists(root))
        return entries;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root)) {
        const fs::file_status status = entry.symlink_status();
        std::string description = std::to_string(static_cast<int>(status.type())) + " "
            + std::to_string(static_cast<int>(status.permissions())) + " ";
        if (status.type() == fs::file_type::regular)
            description += readFile(entry.path());
        else if (status.type() == fs::file_type::symlink)
            description += fs::read_symlink(entry.path()).string();
        entries[fs::relative(entry.path(), root).string()] = description;
    }
    return entries;
}

struct Outcome
{
    int exitStatus = -1;
    std::string output;
    std::string errors;
};

// Where a started main program reported from.
struct Launch
{
    std::string version;
    std::string folder;
    std::string session;
    std::vector<std::string> streams;
};

// A fresh program folder in the temporary folder holding a copy of Swaptail, removed again at the end.
class ProgramFolder
{
public:
    explicit ProgramFolder(const char *swaptail)
    {
        static std::atomic<int> counter { 0 };
        m_root = fs::temp_directory_path()
            / ("swaptail-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(m_root);
        m_folder = m_root / "program";
        fs::create_directories(m_folder);
        fs::copy_file(swaptail, m_folder / "Swaptail");
        fs::permissions(m_folder / "Swaptail", static_cast<fs::perms>(0755));
        // Things outside the program folder that symbolic links in the update may point at.
        std::ofstream(m_root / "outside.txt") << "outside";
        fs::create_directories(m_root / "outside-folder");
        std::ofstream(m_root / "outside-folder" / "inner.txt") << "inner";
    }
    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;
    ~ProgramFolder()
    {
        if (m_output >= 0)
            ::close(m_output);
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    fs::path path(const std::string &relative = {}) const { return relative.empty() ? m_folder : m_folder / relative; }

    void create(const Entry &entry) const
    {
        const fs::path where = path(entry.path);
        fs::create_directories(where.parent_path());
        switch (entry.kind) {
        case Kind::File:
        case Kind::MainProgram:
            std::ofstream(where, std::ios::binary)
                << (entry.kind == Kind::File ? entry.data : mainProgramScript(entry.data));
            fs::permissions(where, entry.perms);
            break;
        case Kind::Folder:
            fs::create_directories(where);
            break;
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(where.c_str(), 0644), 0);
            break;
        case Kind::Link:
            fs::create_symlink(entry.data, where);
            break;
        }
    }

    // Starts Swaptail with its output going to a pipe and its error stream to a file beside the program folder.
    pid_t start()
    {
        const std::string program = path("Swaptail").string();
        return spawn(program, { program });
    }

    // Starts a program, found on the search path, with the streams as start() gives them to Swaptail.
    pid_t spawn(const std::string &program, const std::vector<std::string> &words)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return -1;
        m_output = ends[0];
        const std::string errors = (m_root / "errors.txt").string();
        std::vector<char *> arguments;
        for (const std::string &word : words)
            arguments.push_back(const_cast<char *>(word.c_str()));
        arguments.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = -1;
        if (::posix_spawnp(&child, program.c_str(), &actions, nullptr, arguments.data(), environ) != 0)
            child = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        return child;
    }

    // Reads Swaptail's output to its end and waits for it to exit.
    Outcome finish(pid_t child)
    {
        Outcome run;
        char buffer[4096];
        for (ssize_t got; (got = ::read(m_output, buffer, sizeof buffer)) != 0;) {
            if (got > 0)
                run.output.append(buffer, static_cast<std::size_t>(got));
            else if (errno != EINTR)
                break;
        }
        ::close(m_output);
        m_output = -1;
        int status = 0;
        if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
            run.exitStatus = WEXITSTATUS(status);
        run.errors = readFile(m_root / "errors.txt");
        return run;
    }

    Outcome run() { return finish(start()); }

    // Starts Swaptail in a mount namespace of its own in which the program folder is read-only, so that not even
    // root can change it.
    pid_t startOnReadOnlyFolder()
    {
        const std::string script = "mount --bind \"$0\" \"$0\" && mount -o remount,ro,bind \"$0\" && exec \"$@\"";
        const std::string folder = path().string();
        const std::string program = path("Swaptail").string();
        std::vector<std::string> words
            = { "unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script, folder, program };
        return spawn("unshare", words);
    }

    // Waits, within a bound, for a started main program to report.
    std::optional<Launch> waitForLaunch() const
    {
        const fs::path marker = path(kLaunchMarker);
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!fs::exists(marker)) {
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
        std::istringstream lines(readFile(marker));
        Launch launch;
        std::getline(lines, launch.version);
        std::getline(lines, launch.folder);
        std::getline(lines, launch.session);
        for (std::string line; std::getline(lines, line);)
            launch.streams.push_back(line);
        return launch;
    }

private:
    fs::path m_root;
    fs::path m_folder;
    int m_output = -1;
};

// The progress title and bar, ending with `copied` of `files` entries; what could not be copied goes to the error
// stream only.
void expectProgressShown(const Outcome &run, std::size_t copied, std::size_t files)
{
    EXPECT_EQ(run.output.rfind(std::string(kTitle) + "\n\r", 0), 0u) << run.output;
    const std::size_t lastLine = run.output.rfind('\r');
    ASSERT_NE(lastLine, std::string::npos);
    const std::size_t percent = files == 0 ? 100 : copied * 100 / files;
    const std::size_t filled = percent * 30 / 100;
    char shown[16];
    std::snprintf(shown, sizeof shown, "%3zu%% ", percent);
    const std::string counted = std::to_string(copied) + "/" + std::to_string(files);
    EXPECT_EQ(run.output.substr(lastLine + 1),
        "[" + std::string(filled, '#') + std::string(30 - filled, '.') + "] " + shown + counted + "\n");
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 2) << "one title line and one progress line";
    EXPECT_EQ(run.output.find(".txt"), std::string::npos) << "no file names";
}

void expectProgressShown(const Outcome &run, std::size_t files)
{
    expectProgressShown(run, files, files);
    EXPECT_EQ(run.errors, "");
}

// What Swaptail says when some of the update could not be copied.
std::string notCopied(std::size_t copied, std::size_t files, const std::vector<std::string> &entries)
{
    std::string text = "Обновление установлено не полностью: скопировано " + std::to_string(copied) + " из "
        + std::to_string(files) + ". Не скопированы:\n";
    for (const std::string &entry : entries)
        text += "  " + entry + "\n";
    return text + "Папка «Update» сохранена: запустите Swaptail ещё раз, когда причина будет устранена.\n";
}

void expectLaunched(const ProgramFolder &folder, const std::string &version)
{
    const std::optional<Launch> launch = folder.waitForLaunch();
    ASSERT_TRUE(launch) << "the main program was not started";
    EXPECT_EQ(launch->version, version);
    EXPECT_TRUE(fs::equivalent(launch->folder, folder.path())) << launch->folder;
    EXPECT_EQ(launch->session, "own");
    EXPECT_EQ(launch->streams, std::vector<std::string>(3, "/dev/null"));
}

// No temporary copy of the form ".Swaptail-" and six characters anywhere in the program folder.
void expectNoTemporaryFiles(const ProgramFolder &folder)
{
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.size() == 16 && name.rfind(".Swaptail-", 0) == 0) << entry.path();
    }
}

struct UpdateCase
{
    const char *name;
    std::vector<Entry> before; // the program folder before the run, "Update/" included
    bool shortWait; // run the variant that gives up on the old main program after a second
    std::size_t files; // the files of "Update/" that the progress counts
    std::vector<Entry> after; // entries that must be there afterwards, with these contents and permissions
    std::vector<std::string> gone; // entries that must not be there afterwards
    std::string launched; // version of the main program started, empty when none can be
    std::size_t copied = files; // the entries of "Update/" copied
    std::string errors = {}; // what Swaptail reports
};

void PrintTo(const UpdateCase &update, std::ostream *out)
{
    *out << update.name;
}

class UpdateTest : public testing::TestWithParam<UpdateCase>
{
};

TEST_P(UpdateTest, FinishesTheUpdate)
{
    const UpdateCase &update = GetParam();
    ProgramFolder folder(update.shortWait ? SWAPTAIL_SHORTWAIT_BINARY : SWAPTAIL_BINARY);
    for (const Entry &entry : update.before)
        ASSERT_NO_FATAL_FAILURE(folder.create(entry));
    const auto updateBefore = snapshot(folder.path("Update"));
    const bool updateExisted = fs::exists(folder.path("Update"));

    const Outcome run = folder.run();

    EXPECT_EQ(run.exitStatus, update.errors.empty() ? 0 : 1);
    expectProgressShown(run, update.copied, update.files);
    EXPECT_EQ(run.errors, update.errors);
    if (update.launched.empty())
        EXPECT_FALSE(fs::exists(folder.path(kLaunchMarker)));
    else
        expectLaunched(folder, update.launched);
    for (const Entry &entry : update.after) {
        const fs::path path = folder.path(entry.path);
        if (entry.kind == Kind::Folder) {
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(path))) << entry.path;
            continue;
        }
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << entry.path;
        EXPECT_EQ(readFile(path), entry.kind == Kind::File ? entry.data : mainProgramScript(entry.data)) << entry.path;
        EXPECT_EQ(fs::status(path).permissions(), entry.perms) << entry.path;
    }
    for (const std::string &path : update.gone)
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path(path)))) << path;
    if (!update.errors.empty())
        EXPECT_EQ(snapshot(folder.path("Update")), updateBefore) << "the update folder was changed";
    else if (updateExisted)
        EXPECT_TRUE(fs::is_empty(folder.path("Update"))) << "the update folder was not emptied";
    else
        EXPECT_FALSE(fs::exists(folder.path("Update")));
    expectNoTemporaryFiles(folder);
}

INSTANTIATE_TEST_SUITE_P(Updates, UpdateTest,
    testing::Values(UpdateCase { "NewMainProgram",
                        { mainProgram("Grumbex", "old"), file("Mask.txt", "old mask"),
                            mainProgram("Update/Grumbex", "new"), file("Update/Mask.txt", "new mask") },
                        false, 2, { mainProgram("Grumbex", "new"), file("Mask.txt", "new mask") }, {}, "new" },
        UpdateCase { "FirstMainProgram", { mainProgram("Update/Grumbex", "new") }, false, 1,
            { mainProgram("Grumbex", "new") }, {}, "new" },
        UpdateCase { "DataFilesOnly",
            { mainProgram("Grumbex", "old"), file("Mask.txt", "old mask"), file("DontUsed.lst", "kept"),
                file("BD/base.txt", "old base"), file("Update/Mask.txt", "new mask"),
                file("Update/BD/base.txt", "new base", static_cast<fs::perms>(0600)) },
            false, 2,
            { mainProgram("Grumbex", "old"), file("Mask.txt", "new mask"), file("DontUsed.lst", "kept"),
                file("BD/base.txt", "new base", static_cast<fs::perms>(0600)) },
            {}, "old" },
        UpdateCase { "NamesOfOtherLetterCase",
            { mainProgram("Grumbex", "old"), file("bd/Мат.txt", "old base"), file("Mask.txt", "old mask"),
                file("Update/BD/МАТ.txt", "new base"), file("Update/BD/Ещё.txt", "added base"),
                file("Update/mask.txt", "new mask") },
            false, 3,
            { file("bd/Мат.txt", "new base"), file("bd/Ещё.txt", "added base"), file("Mask.txt", "new mask") },
            { "BD", "bd/МАТ.txt", "mask.txt" }, "old" },
        UpdateCase { "FoldersCreatedWhenMissing",
            { mainProgram("Grumbex", "old"), file("Update/BD/base.txt", "base"),
                file("Update/BD/Old/archive.txt", "archive"), folder("Update/Empty") },
            false, 2, { file("BD/base.txt", "base"), file("BD/Old/archive.txt", "archive"), folder("Empty") }, {},
            "old" },
        UpdateCase { "EmptyUpdateFolder", { mainProgram("Grumbex", "old"), file("Mask.txt", "mask"), folder("Update") },
            false, 0, { mainProgram("Grumbex", "old"), file("Mask.txt", "mask") }, {}, "old" },
        UpdateCase { "MissingUpdateFolder", { mainProgram("Grumbex", "old"), file("Mask.txt", "mask") }, false, 0,
            { mainProgram("Grumbex", "old"), file("Mask.txt", "mask") }, { "Update" }, "old" },
        UpdateCase { "UncopyableEntriesReported",
            { mainProgram("Grumbex", "old"), file("Mask.txt/inner.txt", "in the way"), file("bd", "a file in the way"),
                file("Update/Mask.txt", "new mask"), file("Update/BD/base.txt", "base"),
                file("Update/good.txt", "good"), fifo("Update/pipe"), link("Update/secret.txt", "../../outside.txt"),
                link("Update/Elsewhere", "../../outside-folder"), file("Update/Update/nested.txt", "nested") },
            false, 7,
            { file("good.txt", "good"), file("Mask.txt/inner.txt", "in the way"), file("bd", "a file in the way") },
            { "pipe", "secret.txt", "Elsewhere", "inner.txt", "BD", "nested.txt" }, "old", 1,
            notCopied(1, 7,
                { "«Update/BD»: «bd» уже есть, и это не папка",
                    "«Update/Elsewhere»: символические ссылки не копируются",
                    "«Update/Mask.txt»: не удалось записать «Mask.txt»: Is a directory",
                    "«Update/Update»: папка обновления не копируется в саму себя",
                    "«Update/pipe»: это не файл и не папка",
                    "«Update/secret.txt»: символические ссылки не копируются" }) },
        // A folder in the place of the old main program can never be replaced: no waiting for it at all (the wait
        // limit is ten minutes here).
        UpdateCase { "OldMainProgramCannotBeReplaced",
            { file("Grumbex/kept.txt", "kept"), mainProgram("Update/Grumbex", "new"), file("Update/data.txt", "data") },
            false, 2, { file("Grumbex/kept.txt", "kept"), file("data.txt", "data") }, {}, "", 1,
            "Старую программу «Grumbex» заменить невозможно: Is a directory. Ждать её закрытия бесполезно.\n"
                + notCopied(1, 2, { "«Update/Grumbex»: не удалось записать «Grumbex»: Is a directory" }) },
        UpdateCase { "MainProgramOfOtherLetterCase",
            { mainProgram("grumbex", "old"), mainProgram("Update/GRUMBEX", "new"), file("Update/Mask.txt", "mask") },
            false, 2, { mainProgram("GRUMBEX", "new"), file("Mask.txt", "mask") }, { "grumbex" }, "new" },
        UpdateCase { "DownloadedMainProgramWithoutExecuteBits",
            { mainProgram("Grumbex", "old"), mainProgram("Update/Grumbex", "new", static_cast<fs::perms>(0644)) },
            false, 1, { mainProgram("Grumbex", "new", static_cast<fs::perms>(0755)) }, {}, "new" },
        UpdateCase { "DownloadedMainProgramForItsOwnerOnly",
            { mainProgram("Update/Grumbex", "new", static_cast<fs::perms>(0600)) }, false, 1,
            { mainProgram("Grumbex", "new", static_cast<fs::perms>(0700)) }, {}, "new" },
        UpdateCase { "TemporariesOfAKilledCopyRemoved",
            { mainProgram("Grumbex", "old"), file(".Swaptail-a1B2c3", "half a copy"),
                file("BD/.Swaptail-Zz9y8X", "half a copy"), file(".Swaptail-notes.txt", "not a copy"),
                file("Update/BD/base.txt", "base") },
            false, 1, { file("BD/base.txt", "base"), file(".Swaptail-notes.txt", "not a copy") },
            { ".Swaptail-a1B2c3", "BD/.Swaptail-Zz9y8X" }, "old" },
        UpdateCase { "MainProgramCannotBeStarted",
            { file("Grumbex", "not a program"), file("Update/data.txt", "data") }, false, 1,
            { file("Grumbex", "not a program"), file("data.txt", "data") }, {}, "" },
        UpdateCase { "NoMainProgram", { file("Update/data.txt", "data") }, false, 1, { file("data.txt", "data") },
            { "Grumbex" }, "" }),
    [](const testing::TestParamInfo<UpdateCase> &testInfo) { return std::string(testInfo.param.name); });

// The lock a running main program holds on its own file, as the main program takes it.
class RunningMainProgram
{
public:
    explicit RunningMainProgram(const fs::path &file)
        : m_fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(::flock(m_fd, LOCK_SH), 0);
    }
    RunningMainProgram(const RunningMainProgram &) = delete;
    RunningMainProgram &operator=(const RunningMainProgram &) = delete;
    ~RunningMainProgram() { end(); }

    // What the running program still sees of its own file.
    std::string contents() const
    {
        std::string contents(4096, '\0');
        const ssize_t got = ::pread(m_fd, contents.data(), contents.size(), 0);
        contents.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return contents;
    }

    void end()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }

private:
    int m_fd;
};

// Counts the times a file is opened, to see Swaptail try again and again.
class OpenWatch
{
public:
    explicit OpenWatch(const fs::path &file)
        : m_fd(::inotify_init1(IN_CLOEXEC))
    {
        EXPECT_GE(::inotify_add_watch(m_fd, file.c_str(), IN_OPEN), 0);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;
    ~OpenWatch() { ::close(m_fd); }

    // Waits, within a bound, until the file has been opened `count` times in all.
    bool waitForOpens(int count)
    {
        alignas(inotify_event) char buffer[4096];
        while (m_opens < count) {
            pollfd ready { m_fd, POLLIN, 0 };
            if (::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) != 1)
                return false;
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++m_opens;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return true;
    }

private:
    int m_fd;
    int m_opens = 0;
};

// The old main program under the name Grumbex, or one of another letter case, as the copy matches it.
class UpdateWhileMainProgramRuns : public testing::TestWithParam<const char *>
{
};

TEST_P(UpdateWhileMainProgramRuns, WaitsUntilTheMainProgramHasEnded)
{
    const std::string oldName = GetParam();
    ProgramFolder folder(SWAPTAIL_BINARY);
    folder.create(mainProgram(oldName, "old"));
    folder.create(mainProgram("Update/Grumbex", "new"));
    folder.create(file("Update/Mask.txt", "new mask"));
    RunningMainProgram running(folder.path(oldName));
    OpenWatch watch(folder.path(oldName));

    const pid_t swaptail = folder.start();
    ASSERT_GT(swaptail, 0);
    // Swaptail has looked at the lock more than once and is still waiting, with everything left as it was.
    ASSERT_TRUE(watch.waitForOpens(3));
    EXPECT_EQ(::waitpid(swaptail, nullptr, WNOHANG), 0) << "Swaptail did not wait";
    EXPECT_EQ(readFile(folder.path(oldName)), mainProgramScript("old"));
    EXPECT_FALSE(fs::exists(folder.path("Mask.txt")));
    EXPECT_FALSE(fs::exists(folder.path(kLaunchMarker)));

    running.end();
    const Outcome run = folder.finish(swaptail);

    EXPECT_EQ(run.exitStatus, 0);
    expectProgressShown(run, 2);
    expectLaunched(folder, "new");
    EXPECT_EQ(readFile(folder.path("Mask.txt")), "new mask");
    EXPECT_EQ(snapshot(folder.path()).count(oldName), oldName == "Grumbex" ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, UpdateWhileMainProgramRuns, testing::Values("Grumbex", "grumbex", "GRUMBEX"));

// A program folder on a read-only file system: the old main program, running or not, can never be removed, so the
// wait ends at once (it would take ten minutes here), and what cannot be copied is reported.
TEST(UpdateOnAReadOnlyFolder, EndsTheWaitAtOnceAndReportsEverything)
{
    ProgramFolder folder(SWAPTAIL_BINARY);
    folder.create(mainProgram("Grumbex", "old"));
    folder.create(mainProgram("Update/Grumbex", "new"));
    folder.create(file("Update/Mask.txt", "new mask"));
    RunningMainProgram running(folder.path("Grumbex"));
    const auto before = snapshot(folder.path());

    const pid_t swaptail = folder.startOnReadOnlyFolder();
    ASSERT_GT(swaptail, 0) << "unshare is missing";
    const Outcome run = folder.finish(swaptail);

    EXPECT_EQ(run.exitStatus, 1);
    expectProgressShown(run, 0, 2);
    EXPECT_EQ(run.errors,
        "Старую программу «Grumbex» заменить невозможно: Read-only file system. Ждать её закрытия бесполезно.\n"
            + notCopied(0, 2,
                { "«Update/Mask.txt»: не удалось записать «Mask.txt»: Read-only file system",
                    "«Update/Grumbex»: не удалось записать «Grumbex»: Read-only file system" }));
    EXPECT_EQ(snapshot(folder.path()), before);
}

// Data files too are put in place only once the main program has ended, so that it never works on half of them.
TEST(UpdateWhileMainProgramRuns, WaitsAlsoWhenTheUpdateBringsDataOnly)
{
    ProgramFolder folder(SWAPTAIL_BINARY);
    folder.create(mainProgram("Grumbex", "old"));
    folder.create(file("Mask.txt", "old mask"));
    folder.create(file("Update/Mask.txt", "new mask"));
    RunningMainProgram running(folder.path("Grumbex"));
    OpenWatch watch(folder.path("Grumbex"));

    const pid_t swaptail = folder.start();
    ASSERT_GT(swaptail, 0);
    ASSERT_TRUE(watch.waitForOpens(3));
    EXPECT_EQ(::waitpid(swaptail, nullptr, WNOHANG), 0) << "Swaptail did not wait";
    EXPECT_EQ(readFile(folder.path("Mask.txt")), "old mask");

    running.end();
    const Outcome run = folder.finish(swaptail);
    EXPECT_EQ(run.exitStatus, 0);
    expectLaunched(folder, "old");
    EXPECT_EQ(readFile(folder.path("Mask.txt")), "new mask");
    EXPECT_TRUE(fs::is_empty(folder.path("Update")));
}

TEST(UpdateWhileMainProgramRuns, GivesUpWaitingAndReplacesTheBusyFile)
{
    ProgramFolder folder(SWAPTAIL_SHORTWAIT_BINARY);
    folder.create(mainProgram("Grumbex", "old"));
    folder.create(mainProgram("Update/Grumbex", "new"));
    folder.create(file("Update/data.txt", "data"));
    RunningMainProgram running(folder.path("Grumbex"));

    const Outcome run = folder.run();

    EXPECT_EQ(run.exitStatus, 0);
    expectProgressShown(run, 2);
    expectLaunched(folder, "new");
    EXPECT_EQ(readFile(folder.path("data.txt")), "data");
    EXPECT_EQ(fs::status(folder.path("Grumbex")).permissions(), static_cast<fs::perms>(0755));
    EXPECT_EQ(running.contents(), mainProgramScript("old")) << "the running program's file was overwritten in place";
}

} // namespace

namespace {

// The contents each entry may have while an update is under way: the old or the new, whole.
struct Versions
{
    std::string path;
    std::string before; // empty: the entry is new
    std::string after;
};

// Swaptail stopped dead in turn at every point of its work: before and after each copy is written, each rename,
// each folder made, each entry of "Update/" removed. After each stop the folder holds a main program that starts,
// the old one or the new one, every file is whole in its old or new form, and another run of Swaptail finishes
// the update.
TEST(SwaptailStoppedAtAnyPoint, LeavesAProgramThatStartsAndAnUpdateThatAnotherRunFinishes)
{
    const std::vector<Entry> before = { mainProgram("Grumbex", "old"), file("Mask.txt", "old mask"),
        file("BD/base.txt", "old base"), mainProgram("Update/Grumbex", "new"), file("Update/Mask.txt", "new mask"),
        file("Update/BD/base.txt", "new base"), file("Update/BD/added.txt", "added base"),
        file("Update/Help/Changes.htm", "new page") };
    const std::vector<Versions> files = { { "Grumbex", mainProgramScript("old"), mainProgramScript("new") },
        { "Mask.txt", "old mask", "new mask" }, { "BD/base.txt", "old base", "new base" },
        { "BD/added.txt", "", "added base" }, { "Help/Changes.htm", "", "new page" } };

    int stops = 0;
    for (int point = 1; point < 100; ++point) {
        SCOPED_TRACE("stopped at point " + std::to_string(point));
        ProgramFolder folder(SWAPTAIL_KILLPOINTS_BINARY);
        for (const Entry &entry : before)
            ASSERT_NO_FATAL_FAILURE(folder.create(entry));
        ::setenv("SWAPTAIL_KILL_AT", std::to_string(point).c_str(), 1);
        const pid_t child = folder.start();
        ::unsetenv("SWAPTAIL_KILL_AT");
        ASSERT_GT(child, 0);
        const Outcome stopped = folder.finish(child);
        if (stopped.exitStatus == 0)
            break; // past the last point: the update went through
        ASSERT_EQ(stopped.exitStatus, -1) << "not stopped dead: " << stopped.errors;
        ++stops;

        for (const Versions &versions : files) {
            const fs::path path = folder.path(versions.path);
            if (versions.before.empty() && !fs::exists(path))
                continue;
            const std::string contents = readFile(path);
            EXPECT_TRUE(contents == versions.before || contents == versions.after) << versions.path << ": " << contents;
        }
        // The main program the user starts now is whole and runs.
        EXPECT_EQ(fs::status(folder.path("Grumbex")).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
        const pid_t user = folder.spawn("sh", { "sh", "-c", "cd \"$0\" && exec ./Grumbex", folder.path().string() });
        folder.finish(user);
        const std::optional<Launch> launch = folder.waitForLaunch();
        ASSERT_TRUE(launch) << "no program starts";
        EXPECT_TRUE(launch->version == "old" || launch->version == "new") << launch->version;
        fs::remove(folder.path(kLaunchMarker));

        // Swaptail started again finishes the update.
        const Outcome again = folder.run();
        EXPECT_EQ(again.exitStatus, 0) << again.errors;
        expectLaunched(folder, "new");
        for (const Versions &versions : files)
            EXPECT_EQ(readFile(folder.path(versions.path)), versions.after) << versions.path;
        EXPECT_TRUE(fs::is_empty(folder.path("Update")));
        expectNoTemporaryFiles(folder);
    }
    // Five files copied (three points each), a folder made and four entries of "Update/" removed.
    EXPECT_GE(stops, 20);
}

} // namespace
