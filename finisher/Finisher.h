#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace swaptail {

// True when two file names are equal apart from letter case, as the names of a Windows folder compare: ASCII letters
// and the Latin, Greek and Cyrillic letters of UTF-8. Bytes that are not valid UTF-8 compare as they are.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

// The whole run of Swaptail: finishes the update of the program folder holding Swaptail's own file, starts Grumbex
// and gives the exit code (always 0).
int runFinisher();

// Finishes an update: the old main program gives way to the one in "Update/", the contents of "Update/" are copied
// over the program folder and the main program is started again.
class Finisher
{
public:
    // waitLimit bounds the time spent waiting for the old main program to end and its file to go.
    Finisher(std::filesystem::path programFolder, std::chrono::milliseconds waitLimit, std::FILE *progressOut);

    void run();

    // When "Update/Grumbex" exists: waits until the running main program has ended, then deletes "Grumbex" for as
    // long as it exists, within the wait limit.
    void removeOldProgram();
    // Copies every file and folder of "Update/" over the program folder, showing the progress.
    void copyUpdate();
    // Starts "Grumbex" of the program folder detached from Swaptail; its outcome is not examined.
    void startProgram();

private:
    void copyFolder(const std::filesystem::path &from, const std::filesystem::path &to);
    void advance(std::size_t files);
    void showProgress();

    std::filesystem::path m_programFolder;
    std::filesystem::path m_updateFolder;
    std::chrono::milliseconds m_waitLimit;
    std::FILE *m_progressOut;
    std::size_t m_totalFiles = 0;
    std::size_t m_doneFiles = 0;
};

} // namespace swaptail
