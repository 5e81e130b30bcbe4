#include "finisher/Finisher.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef SWAPTAIL_WAIT_LIMIT_MS
// Ten minutes: the user may take a while to close the main program.
#define SWAPTAIL_WAIT_LIMIT_MS 600000
#endif

namespace fs = std::filesystem;

namespace swaptail {

namespace {

constexpr std::chrono::milliseconds kWaitLimit { SWAPTAIL_WAIT_LIMIT_MS };
constexpr std::chrono::milliseconds kPause { 100 };
constexpr const char *kMainProgram = "Grumbex";
constexpr const char *kUpdateFolder = "Update";
constexpr const char *kProgressTitle = "Обновление программы \"Grumbex\"";
constexpr std::size_t kBarWidth = 30;
// The temporary copies that copyFileReplacing() makes: this prefix and six characters of mkostemp().
constexpr std::string_view kTemporaryPrefix = ".Swaptail-";
constexpr std::size_t kTemporaryNameLength = kTemporaryPrefix.size() + 6;
// A value above every Unicode code point, to which undecodable bytes are moved so that they never equal a letter.
constexpr char32_t kRawByteBase = 0x110000;

char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return c >= U'A' && c <= U'Z' ? c + 0x20 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) // Latin-1 capitals, without the multiplication sign
        return c + 0x20;
    if (c >= 0x100 && c <= 0x17F) { // Latin Extended-A: capital and small letters in pairs
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        if (c == 0x178)
            return 0xFF;
        const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        return (c % 2 == 1) == oddCapitals ? c + 1 : c;
    }
    if (c >= 0x370 && c <= 0x3FF) { // Greek
        if (c == 0x386)
            return 0x3AC;
        if (c >= 0x388 && c <= 0x38A)
            return c + 0x25;
        if (c == 0x38C)
            return 0x3CC;
        if (c == 0x38E || c == 0x38F)
            return c + 0x3F;
        if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
            return c + 0x20;
        if (c == 0x3C2) // final sigma
            return 0x3C3;
        return c;
    }
    if (c >= 0x400 && c <= 0x52F) { // Cyrillic and its supplement
        if (c <= 0x40F)
            return c + 0x50;
        if (c <= 0x42F)
            return c + 0x20;
        if (c == 0x4C0)
            return 0x4CF;
        if (c >= 0x4C1 && c <= 0x4CE)
            return c % 2 == 1 ? c + 1 : c;
        if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || c >= 0x4D0)
            return c % 2 == 0 ? c + 1 : c;
    }
    return c;
}

// Decodes UTF-8 and folds the letter case of every character.
std::u32string foldedName(std::string_view name)
{
    std::u32string folded;
    folded.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        const auto lead = static_cast<unsigned char>(name[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
            least = 0x10000;
        }
        bool valid = length > 0 && i + length <= name.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(name[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        valid = valid && c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        if (valid) {
            folded.push_back(foldCase(c));
            i += length;
        } else {
            folded.push_back(kRawByteBase + lead);
            ++i;
        }
    }
    return folded;
}

#ifdef SWAPTAIL_KILL_POINTS
// A build for the tests only: it stops dead, as a kill -9 or a power cut would stop it, at the point
// that the environment variable SWAPTAIL_KILL_AT counts to (from 1), a point being each change made
// to the program folder and each step between.
void killPoint()
{
    static long passed = 0;
    static const long stopAt = [] {
        const char *value = std::getenv("SWAPTAIL_KILL_AT");
        return value ? std::atol(value) : 0L;
    }();
    if (stopAt > 0 && ++passed == stopAt)
        ::kill(::getpid(), SIGKILL);
}
#else
void killPoint()
{ }
#endif

// Makes the folder's entries (a rename, a removal) last through a power cut.
void syncFolder(const fs::path &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

enum class EntryType { File, Folder, Link, Other };

struct FolderEntry
{
    std::string name;
    EntryType type;
};

bool isTemporaryName(const std::string &name)
{
    return name.size() == kTemporaryNameLength && name.compare(0, kTemporaryPrefix.size(), kTemporaryPrefix) == 0;
}

// The entries of a folder sorted by name, symbolic links told apart so that they are never followed.
std::vector<FolderEntry> listFolder(const fs::path &folder)
{
    std::vector<FolderEntry> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::file_type type = it->symlink_status(error).type();
        if (error)
            continue;
        const EntryType entryType = type == fs::file_type::regular ? EntryType::File
            : type == fs::file_type::directory                     ? EntryType::Folder
            : type == fs::file_type::symlink                       ? EntryType::Link
                                                                   : EntryType::Other;
        entries.push_back({ it->path().filename().string(), entryType });
    }
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return entries;
}

// Removes the temporary copies that a copy ended from outside (a killed Swaptail) left in the folder.
void removeLeftTemporaries(const fs::path &folder)
{
    for (const FolderEntry &entry : listFolder(folder)) {
        if (entry.type == EntryType::File && isTemporaryName(entry.name))
            ::unlink((folder / entry.name).c_str());
    }
}

// Every entry under a folder that is not a folder itself: what the copy has to bring over.
std::size_t countEntries(const fs::path &folder)
{
    std::size_t count = 0;
    for (const FolderEntry &entry : listFolder(folder))
        count += entry.type == EntryType::Folder ? countEntries(folder / entry.name) : 1;
    return count;
}

// The name under which an entry called `name` already exists among `names`: the same name if present, otherwise the
// first one equal to it apart from letter case.
const std::string *findExisting(const std::vector<std::string> &names, const std::string &name)
{
    const auto exact = std::find(names.begin(), names.end(), name);
    if (exact != names.end())
        return &*exact;
    const std::u32string folded = foldedName(name);
    const auto similar = std::find_if(
        names.begin(), names.end(), [&folded](const std::string &other) { return foldedName(other) == folded; });
    return similar != names.end() ? &*similar : nullptr;
}

bool isRegularFile(const fs::path &path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isFolder(const fs::path &path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isSameEntry(const fs::path &a, const fs::path &b)
{
    struct stat infoA
    {
    };
    struct stat infoB
    {
    };
    return ::stat(a.c_str(), &infoA) == 0 && ::stat(b.c_str(), &infoB) == 0 && infoA.st_dev == infoB.st_dev
        && infoA.st_ino == infoB.st_ino;
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    { }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { close(); }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool copyContents(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, buffer + written, static_cast<std::size_t>(got - written));
            if (put < 0 && errno != EINTR)
                return false;
            if (put > 0)
                written += put;
        }
    }
}

// Replaces `target` with a copy of the regular file `source` in one step: the copy is written under a temporary name
// in the target's folder and then renamed over the target, which works even while the target is in use. The copy
// keeps the source's permission bits and modification time; a program to be started gets the right to be run by
// whoever may read it, whatever bits the source came with. Gives 0, or the error number of what failed.
int copyFileReplacing(const fs::path &source, const fs::path &target, bool program)
{
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info
    {
    };
    if (!in.isOpen() || ::fstat(in.get(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return EINVAL;

    std::string temporary = (target.parent_path() / (std::string(kTemporaryPrefix) + "XXXXXX")).string();
    FileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!out.isOpen())
        return errno;
    killPoint();
    mode_t mode = info.st_mode & 0777;
    if (program)
        mode |= S_IRWXU | ((mode & (S_IRGRP | S_IROTH)) >> 2);
    const struct timespec times[2] = { info.st_atim, info.st_mtim };
    int error = 0;
    if (!copyContents(in.get(), out.get()) || ::fchmod(out.get(), mode) != 0 || ::futimens(out.get(), times) != 0
        || ::fsync(out.get()) != 0)
        error = errno;
    if (!out.close() && error == 0)
        error = errno;
    killPoint();
    // The target stays whole until here, and is the whole new file from here on.
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temporary.c_str());
    killPoint();
    return error;
}

// Whether the entry can be replaced in its folder at all: the folder takes changes (not a read-only file system,
// write access) and the entry is no folder.
int replacementError(const fs::path &path)
{
    if (::access(path.parent_path().c_str(), W_OK | X_OK) != 0)
        return errno;
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return EISDIR;
    return 0;
}

// Whether a running main program holds the shared lock on its file.
bool isInUse(const fs::path &path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.isOpen())
        return false;
    int locked = 0;
    do {
        locked = ::flock(file.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked != 0 && errno == EWOULDBLOCK;
}

std::string shownName(const fs::path &relative)
{
    return "«" + relative.string() + "»";
}

} // namespace

bool sameNameIgnoringCase(std::string_view a, std::string_view b)
{
    return a == b || foldedName(a) == foldedName(b);
}

int runFinisher()
{
    try {
        // A console that has gone away must not end the run before the main program is started again.
        struct sigaction ignore
        {
        };
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, nullptr);

        std::error_code error;
        const fs::path ownFile = fs::read_symlink("/proc/self/exe", error);
        if (error || !ownFile.has_parent_path()) {
            std::fprintf(stderr, "Не удаётся найти папку программы: %s\n", error.message().c_str());
            return 1;
        }
        return Finisher(ownFile.parent_path(), kWaitLimit, stdout, stderr).run() ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Обновление прервано: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "Обновление прервано.\n");
    }
    return 1;
}

Finisher::Finisher(
    fs::path programFolder, std::chrono::milliseconds waitLimit, std::FILE *progressOut, std::FILE *errorOut)
    : m_programFolder(std::move(programFolder))
    , m_updateFolder(m_programFolder / kUpdateFolder)
    , m_waitLimit(waitLimit)
    , m_progressOut(progressOut)
    , m_errorOut(errorOut)
{ }

bool Finisher::run()
{
    const bool ended = waitForOldProgram();
    const bool copied = copyUpdate();
    const bool emptied = copied && emptyUpdate();
    startProgram();
    return ended && copied && emptied;
}

std::optional<std::string> Finisher::existingName(const fs::path &folder, const std::string &name) const
{
    std::vector<std::string> names;
    for (const FolderEntry &entry : listFolder(folder)) {
        if (!isTemporaryName(entry.name))
            names.push_back(entry.name);
    }
    const std::string *found = findExisting(names, name);
    return found ? std::optional<std::string>(*found) : std::nullopt;
}

bool Finisher::waitForOldProgram()
{
    const std::optional<std::string> oldName = existingName(m_programFolder, kMainProgram);
    if (!oldName)
        return true;
    const fs::path oldProgram = m_programFolder / *oldName;
    // When the update brings a main program, the old one must be replaceable at all: then waiting makes sense.
    const std::optional<std::string> newName = existingName(m_updateFolder, kMainProgram);
    if (newName && isRegularFile(m_updateFolder / *newName)) {
        if (const int error = replacementError(oldProgram); error != 0) {
            std::fprintf(m_errorOut, "Старую программу %s заменить невозможно: %s. Ждать её закрытия бесполезно.\n",
                shownName(*oldName).c_str(), std::strerror(error));
            std::fflush(m_errorOut);
            return false;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + m_waitLimit;
    while (isRegularFile(oldProgram) && isInUse(oldProgram)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return true; // the copy replaces the busy file all the same, which the running program keeps open
        std::this_thread::sleep_for(kPause);
    }
    return true;
}

bool Finisher::copyUpdate()
{
    removeLeftTemporaries(m_programFolder);
    m_totalEntries = isFolder(m_updateFolder) ? countEntries(m_updateFolder) : 0;
    m_doneEntries = 0;
    m_failures.clear();
    std::fprintf(m_progressOut, "%s\n", kProgressTitle);
    showProgress();
    if (m_totalEntries > 0)
        copyFolder(m_updateFolder, m_programFolder);
    std::fputs("\n", m_progressOut);
    std::fflush(m_progressOut);
    if (m_failures.empty())
        return true;

    std::fprintf(m_errorOut, "Обновление установлено не полностью: скопировано %zu из %zu. Не скопированы:\n",
        m_doneEntries, m_totalEntries);
    for (const std::string &failure : m_failures)
        std::fprintf(m_errorOut, "  %s\n", failure.c_str());
    std::fprintf(m_errorOut, "Папка «%s» сохранена: запустите Swaptail ещё раз, когда причина будет устранена.\n",
        kUpdateFolder);
    std::fflush(m_errorOut);
    return false;
}

void Finisher::copyFolder(const fs::path &from, const fs::path &to)
{
    removeLeftTemporaries(to);
    std::vector<std::string> existing;
    for (const FolderEntry &entry : listFolder(to)) {
        if (!isTemporaryName(entry.name))
            existing.push_back(entry.name);
    }

    // The new main program comes last: where it has been put in place, everything it brings is in place too.
    std::vector<FolderEntry> entries = listFolder(from);
    const auto isMainProgram = [&](const FolderEntry &entry) {
        return from == m_updateFolder && entry.type == EntryType::File
            && sameNameIgnoringCase(entry.name, kMainProgram);
    };
    std::stable_partition(
        entries.begin(), entries.end(), [&](const FolderEntry &entry) { return !isMainProgram(entry); });

    for (const FolderEntry &entry : entries) {
        const fs::path source = from / entry.name;
        const std::string *found = findExisting(existing, entry.name);
        const bool program = isMainProgram(entry);
        // The main program takes the update's spelling of its name, as a new file would.
        const fs::path target = to / (found && !program ? *found : entry.name);
        const auto fail = [&](const std::string &why) {
            m_failures.push_back(shownName(source.lexically_relative(m_programFolder)) + ": " + why);
        };
        switch (entry.type) {
        case EntryType::File: {
            if (const int error = copyFileReplacing(source, target, program); error != 0) {
                fail(std::string("не удалось записать ") + shownName(target.lexically_relative(m_programFolder)) + ": "
                    + std::strerror(error));
                break;
            }
            if (found && *found != entry.name && program) {
                // The old main program under another spelling goes only now that the new one is in place.
                ::unlink((to / *found).c_str());
                killPoint();
            } else if (!found) {
                existing.push_back(entry.name);
            }
            advance(1);
            break;
        }
        case EntryType::Folder:
            if (!found) {
                if (::mkdir(target.c_str(), 0777) == 0) {
                    killPoint();
                    existing.push_back(entry.name);
                } else {
                    fail(std::string("не удалось создать папку ")
                        + shownName(target.lexically_relative(m_programFolder)) + ": " + std::strerror(errno));
                    break;
                }
            }
            if (isSameEntry(target, m_updateFolder)) {
                // The update folder itself is never written into, even when it holds a folder of its own name.
                fail("папка обновления не копируется в саму себя");
            } else if (!isFolder(target)) {
                fail(shownName(target.lexically_relative(m_programFolder)) + " уже есть, и это не папка");
            } else {
                copyFolder(source, target);
            }
            break;
        case EntryType::Link:
            fail("символические ссылки не копируются");
            break;
        case EntryType::Other:
            fail("это не файл и не папка");
            break;
        }
    }
    syncFolder(to);
}

bool Finisher::emptyUpdate()
{
    if (!isFolder(m_updateFolder))
        return true;
    std::vector<std::string> left;
    for (const FolderEntry &entry : listFolder(m_updateFolder)) {
        // A link is removed itself, never what it leads to.
        std::error_code error;
        fs::remove_all(m_updateFolder / entry.name, error);
        killPoint();
        if (error)
            left.push_back(shownName(fs::path(kUpdateFolder) / entry.name) + ": " + error.message());
    }
    syncFolder(m_updateFolder);
    if (left.empty())
        return true;
    std::fprintf(m_errorOut, "Обновление установлено, но из папки «%s» не удалось убрать:\n", kUpdateFolder);
    for (const std::string &entry : left)
        std::fprintf(m_errorOut, "  %s\n", entry.c_str());
    std::fprintf(m_errorOut, "Уберите это сами: иначе Swaptail, запущенный снова, поставит эти файлы ещё раз.\n");
    std::fflush(m_errorOut);
    return false;
}

void Finisher::advance(std::size_t entries)
{
    if (entries == 0)
        return;
    m_doneEntries = std::min(m_doneEntries + entries, m_totalEntries);
    showProgress();
}

void Finisher::showProgress()
{
    // Full only when everything has been copied.
    const std::size_t percent = m_totalEntries == 0 ? 100 : m_doneEntries * 100 / m_totalEntries;
    const std::size_t filled = percent * kBarWidth / 100;
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '.');
    std::fprintf(m_progressOut, "\r[%s] %3zu%% %zu/%zu", bar.c_str(), percent, m_doneEntries, m_totalEntries);
    std::fflush(m_progressOut);
}

void Finisher::startProgram()
{
    // The main program under the name it has in the folder, which the copy may have written in another letter case.
    const std::string name = existingName(m_programFolder, kMainProgram).value_or(kMainProgram);
    std::string program = (m_programFolder / name).string();
    const std::string folder = m_programFolder.string();
    char *const arguments[] = { program.data(), nullptr };

    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child != 0)
        return; // started, or the fork failed: either way Swaptail's work is done

    // The child: a session of its own, the program folder as working folder and no console of Swaptail's.
    ::setsid();
    struct sigaction standard
    {
    };
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &standard, nullptr);
    const int null = ::open("/dev/null", O_RDWR | O_NOCTTY);
    for (const int stdio : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO }) {
        if (null >= 0)
            ::dup2(null, stdio);
        else
            ::close(stdio);
    }
    ::close_range(STDERR_FILENO + 1, ~0U, 0);
    if (::chdir(folder.c_str()) == 0)
        ::execv(program.c_str(), arguments);
    ::_exit(127);
}

} // namespace swaptail
