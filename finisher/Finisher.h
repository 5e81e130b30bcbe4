#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swaptail {

// True when two file names are equal apart from letter case, as the names of a Windows folder compare: ASCII letters
// and the Latin, Greek and Cyrillic letters of UTF-8. Bytes that are not valid UTF-8 compare as they are.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

// The whole run of Swaptail: finishes the update of the program folder holding Swaptail's own file, starts Grumbex
// and gives the exit code: 0 when everything was done, 1 when something of the update could not be (the console
// says what).
int runFinisher();

// Finishes an update: once the old main program has ended, the contents of "Update/" are put in place over the program
// folder, "Update/" is emptied and the main program is started again. Each file is put in place by a rename from a
// complete copy in its own folder, and the new main program last, so that Swaptail stopped at any moment (a kill, a
// power cut) leaves the old or the new main program able to start, and another run of Swaptail finishes the update.
class Finisher
{
public:
    // waitLimit bounds the time spent waiting for the old main program to end and its file to go. The progress goes
    // to progressOut, what could not be done to errorOut.
    Finisher(std::filesystem::path programFolder, std::chrono::milliseconds waitLimit, std::FILE *progressOut,
        std::FILE *errorOut);

    // All the steps; false when the old main program could not be replaced, something was not copied or "Update/"
    // could not be emptied.
    bool run();

    // Waits, within the wait limit, until no running main program (its name "Grumbex" without regard to letter case)
    // holds the lock on its file; nothing is deleted. When "Update/" brings a main program and the old one can never
    // be replaced (a folder, no write access, a read-only file system), there is no waiting at all: a message, and
    // false.
    bool waitForOldProgram();
    // Copies every file and folder of "Update/" over the program folder, showing the progress, after removing the
    // temporary files that a copy ended from outside left behind. Symbolic links, other special entries and a
    // folder "Update/Update" are not copied. What could not be copied is listed on errorOut, and gives false; the
    // progress shows 100% only when everything was copied. "Update/" is left as it was.
    bool copyUpdate();
    // Once everything was copied: removes everything in "Update/", so that no later start of Swaptail puts these
    // files in place again over a program installed since. What cannot be removed is listed on errorOut: false.
    bool emptyUpdate();
    // Starts the main program of the program folder (found without regard to letter case) detached from Swaptail;
    // its outcome is not examined.
    void startProgram();

private:
    // The name under which `name` exists in the folder: itself, or the first name equal to it apart from letter case.
    std::optional<std::string> existingName(const std::filesystem::path &folder, const std::string &name) const;
    void copyFolder(const std::filesystem::path &from, const std::filesystem::path &to);
    void advance(std::size_t entries);
    void showProgress();

    std::filesystem::path m_programFolder;
    std::filesystem::path m_updateFolder;
    std::chrono::milliseconds m_waitLimit;
    std::FILE *m_progressOut;
    std::FILE *m_errorOut;
    std::size_t m_totalEntries = 0;
    std::size_t m_doneEntries = 0;
    std::vector<std::string> m_failures;
};

} // namespace swaptail
