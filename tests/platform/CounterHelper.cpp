// Raises one counter of a settings store a given number of times, as a second running copy of the
// program would: counter_helper <store file> <key path> <times>.

#include "generator/Counters.h"
#include "platform/GrumbexError.h"
#include "platform/SettingsStore.h"

#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <store file> <key path> <times>\n", argv[0]);
        return 2;
    }
    const SettingsStore store(QString::fromLocal8Bit(argv[1]));
    const QString keyPath = QString::fromLocal8Bit(argv[2]);
    const int times = QString::fromLocal8Bit(argv[3]).toInt();
    try {
        for (int i = 0; i < times; ++i) {
            if (CounterUpdate(store, keyPath) == 0) {
                const std::optional<SettingsProblem> problem = SettingsStore::firstProblem();
                std::fprintf(stderr, "the key does not open: %s (problem %d)\n",
                    problem ? qPrintable(problem->path) : "", problem ? int(problem->kind) : -1);
                return 1;
            }
        }
    } catch (const GrumbexError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
