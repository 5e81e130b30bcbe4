// Tries what the program's operations do with a settings store, and prints what became of each:
// settings_probe <store file> [<folder>]. Run where the store cannot be written, it shows how such a
// store behaves. With a folder, the store is used first, and the folder (where the store is) then made
// read-only by the probe itself, which must run in a mount namespace of its own: the store's file
// goes read-only under the connection that the program keeps from that first use.

#include "generator/Counters.h"
#include "platform/GrumbexError.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void print(const char *what, const QString &outcome)
{
    std::printf("%s: %s\n", what, outcome.toUtf8().constData());
}

template<typename Operation>
QString outcome(Operation operation)
{
    try {
        return operation();
    } catch (const GrumbexError &error) {
        return QStringLiteral("error ") + error.text();
    }
}

QString opened(const std::optional<SettingsKey> &key)
{
    return key ? QStringLiteral("opened") : QStringLiteral("none");
}

// The first problem as "<kind> <path>", the kind by its number in SettingsProblem::Kind.
QString problem()
{
    const std::optional<SettingsProblem> first = SettingsStore::firstProblem();
    if (!first)
        return {};
    return QString::number(int(first->kind)) + u' ' + first->path;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <store file> [<folder to make read-only after a first use>]\n", argv[0]);
        return 2;
    }
    const SettingsStore store(QString::fromLocal8Bit(argv[1]));
    if (argc == 3) {
        if (!store.openKey(SettingsKeys::program(), false)) {
            std::fprintf(stderr, "the store cannot be used at first\n");
            return 1;
        }
        const std::string folder = argv[2];
        const std::string remount
            = "mount --bind '" + folder + "' '" + folder + "' && mount -o remount,ro,bind '" + folder + "'";
        if (std::system(remount.c_str()) != 0) {
            std::fprintf(stderr, "the folder cannot be made read-only\n");
            return 1;
        }
    }
    print("read", outcome([&] { return opened(store.openKey(SettingsKeys::program(), false)); }));
    print("write", outcome([&] { return opened(store.openKey(SettingsKeys::program(), true)); }));
    print("create", outcome([&] { return opened(store.openKey(SettingsKeys::person(QStringLiteral("}}}")), true)); }));
    print("count", outcome([&] { return QString::number(CounterUpdate(store, SettingsKeys::program())); }));
    print("problem", problem());
    return 0;
}
