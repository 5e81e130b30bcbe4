#include "finisher/Finisher.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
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

enum class EntryType { File, Folder, Other };

struct FolderEntry
{
    std::string name;
    EntryType type;
};

// The entries of a folder sorted by name, symbolic links counted as "other" so that they are never followed.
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
                                                                   : EntryType::Other;
        entries.push_back({ it->path().filename().string(), entryType });
    }
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return entries;
}

std::size_t countFiles(const fs::path &folder)
{
    std::size_t count = 0;
    for (const FolderEntry &entry : listFolder(folder)) {
        if (entry.type == EntryType::File)
            ++count;
        else if (entry.type == EntryType::Folder)
            count += countFiles(folder / entry.name);
    }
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

bool entryExists(const fs::path &path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0;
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
// keeps the source's permission bits and modification time.
bool copyFileReplacing(const fs::path &source, const fs::path &target)
{
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info
    {
    };
    if (!in.isOpen() || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;

    std::string temporary = (target.parent_path() / ".Swaptail-XXXXXX").string();
    FileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!out.isOpen())
        return false;
    const struct timespec times[2] = { info.st_atim, info.st_mtim };
    const bool written = copyContents(in.get(), out.get()) && ::fchmod(out.get(), info.st_mode & 0777) == 0
        && ::futimens(out.get(), times) == 0 && ::fsync(out.get()) == 0;
    if (out.close() && written && ::rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

// Deletes the file once no running program holds the shared lock on it; false while the lock is held.
bool deleteWhenUnlocked(const fs::path &path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.isOpen()) {
        int locked = 0;
        do {
            locked = ::flock(file.get(), LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0 && errno == EWOULDBLOCK)
            return false;
    }
    ::unlink(path.c_str());
    return true;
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
        if (!error && ownFile.has_parent_path())
            Finisher(ownFile.parent_path(), kWaitLimit, stdout).run();
    } catch (...) {
        // Nothing is reported: the exit code stays 0 whatever happened.
    }
    return 0;
}

Finisher::Finisher(fs::path programFolder, std::chrono::milliseconds waitLimit, std::FILE *progressOut)
    : m_programFolder(std::move(programFolder))
    , m_updateFolder(m_programFolder / kUpdateFolder)
    , m_waitLimit(waitLimit)
    , m_progressOut(progressOut)
{ }

void Finisher::run()
{
    removeOldProgram();
    copyUpdate();
    startProgram();
}

void Finisher::removeOldProgram()
{
    if (!isRegularFile(m_updateFolder / kMainProgram))
        return;
    const fs::path oldProgram = m_programFolder / kMainProgram;
    const auto deadline = std::chrono::steady_clock::now() + m_waitLimit;
    while (entryExists(oldProgram)) {
        if (deleteWhenUnlocked(oldProgram) && !entryExists(oldProgram))
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(kPause);
    }
}

void Finisher::copyUpdate()
{
    m_totalFiles = isFolder(m_updateFolder) ? countFiles(m_updateFolder) : 0;
    m_doneFiles = 0;
    std::fprintf(m_progressOut, "%s\n", kProgressTitle);
    showProgress();
    if (m_totalFiles > 0)
        copyFolder(m_updateFolder, m_programFolder);
    std::fputs("\n", m_progressOut);
    std::fflush(m_progressOut);
}

void Finisher::copyFolder(const fs::path &from, const fs::path &to)
{
    std::vector<std::string> existing;
    for (const FolderEntry &entry : listFolder(to))
        existing.push_back(entry.name);

    for (const FolderEntry &entry : listFolder(from)) {
        const fs::path source = from / entry.name;
        const std::string *found = findExisting(existing, entry.name);
        const fs::path target = to / (found ? *found : entry.name);
        if (entry.type == EntryType::File) {
            if (copyFileReplacing(source, target) && !found)
                existing.push_back(entry.name);
            advance(1);
        } else if (entry.type == EntryType::Folder) {
            if (!found) {
                if (::mkdir(target.c_str(), 0777) == 0)
                    existing.push_back(entry.name);
            }
            // The update folder itself is never written into, even when it holds a folder of its own name.
            if (isFolder(target) && !isSameEntry(target, m_updateFolder))
                copyFolder(source, target);
            else
                advance(countFiles(source));
        }
    }
}

void Finisher::advance(std::size_t files)
{
    if (files == 0)
        return;
    m_doneFiles = std::min(m_doneFiles + files, m_totalFiles);
    showProgress();
}

void Finisher::showProgress()
{
    const std::size_t percent = m_totalFiles == 0 ? 100 : m_doneFiles * 100 / m_totalFiles;
    const std::size_t filled = percent * kBarWidth / 100;
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '.');
    std::fprintf(m_progressOut, "\r[%s] %3zu%% %zu/%zu", bar.c_str(), percent, m_doneFiles, m_totalFiles);
    std::fflush(m_progressOut);
}

void Finisher::startProgram()
{
    std::string program = (m_programFolder / kMainProgram).string();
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
