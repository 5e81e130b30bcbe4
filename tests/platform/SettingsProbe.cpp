// Tries what the program's operations do with a settings store, and prints what became of each:
// settings_probe <store file>. Run where the store cannot be written, it shows how such a store
// behaves.

#include "generator/Counters.h"
#include "platform/GrumbexError.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"

#include <QString>

#include <cstdio>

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
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <store file>\n", argv[0]);
        return 2;
    }
    const SettingsStore store(QString::fromLocal8Bit(argv[1]));
    print("read", outcome([&] { return opened(store.openKey(SettingsKeys::program(), false)); }));
    print("write", outcome([&] { return opened(store.openKey(SettingsKeys::program(), true)); }));
    print("create", outcome([&] { return opened(store.openKey(SettingsKeys::person(QStringLiteral("}}}")), true)); }));
    print("count", outcome([&] { return QString::number(CounterUpdate(store, SettingsKeys::program())); }));
    print("problem", problem());
    return 0;
}
