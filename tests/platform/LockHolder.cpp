// Holds the lock of a file as another copy of the program would, until it is killed:
// lock_holder <file>. Says "held" once it holds it.

#include "platform/FileLock.h"

#include <QString>

#include <cstdio>

#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    const FileLock lock(QString::fromLocal8Bit(argv[1]));
    std::puts(lock.isHeld() ? "held" : "not held");
    std::fflush(stdout);
    while (true)
        ::pause();
}
