/*
 * Builds a throwaway user on disk and drives one SyncJob for it, turning the job's signals into
 * plain fields that a test can read. The constructor prepares the folder, the stored profile, the
 * signal handlers and the canned prompt answers. After that start() launches a run, and
 * waitForEnd() spins the event loop until the finished handler sets the flag. The handlers hold
 * the object's address, so it must stay where it was built.
 */
#include "SyncUser.h"

#include "platform/Cp1251.h"
#include "platform/SettingsKeys.h"
#include "words/LineFile.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

SyncUser::SyncUser(int number)
    : store(folder.filePath(u"settings.sqlite"_s))
{
    QDir(folder.path()).mkpath(u"BD"_s);
    writeLines(u"Mask.txt"_s, { u"%1 шаблон %2 %5"_s.arg(u"%1"_s).arg(number) });
    writeLines(u"BD/user%1.txt"_s.arg(number), { u"Своя %1"_s.arg(number), u"11слово%1"_s.arg(number) });
    std::optional<SettingsKey> profile = store.openKey(SettingsKeys::profile(), true);
    profile->writeString(u"UserName"_s, u"Пользователь %1"_s.arg(number));
    profile->writeBool(u"Sended"_s, false);
    job = std::make_unique<SyncJob>(store, folder.path() + u'/');
    QObject::connect(job.get(), &SyncJob::finished, [this](const QString &failure) {
        error = failure;
        finished = true;
    });
    // A replaced log drops the lines gathered before and restarts at index 0, so the first line
    // appended afterwards is log.value(1).
    QObject::connect(job.get(), &SyncJob::logReplaced, [this](const QString &text) { log = QStringList { text }; });
    QObject::connect(job.get(), &SyncJob::logAppended, [this](const QString &line) { log.append(line); });
    prompts.message = [this](const QString &text, SyncRun::Icon) { messages.append(text); };
    // No window opens: questions are answered with no, and the offered list of bases is accepted
    // as it comes.
    prompts.question = [](const QString &, const QString &) { return false; };
    prompts.information = [](const QString &, const QString &) {};
    prompts.chooseBases = [](QList<SyncExchange::BaseEntry> &) { return true; };
}

QString SyncUser::path(const QString &name) const
{
    return folder.filePath(name);
}

void SyncUser::writeLines(const QString &name, const QStringList &lines) const
{
    LineFile::save(path(name), lines);
}

QStringList SyncUser::readLines(const QString &name) const
{
    return LineFile::load(path(name));
}

QByteArray SyncUser::readBytes(const QString &name) const
{
    QFile file(path(name));
    // A file that cannot be opened reads as an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void SyncUser::start(const SyncRun::Options &options, const FtpSettings &connection)
{
    // Cleared before the job starts, otherwise waitForEnd() would return at once on the flag of an
    // earlier run. The log is not cleared here.
    finished = false;
    error.clear();
    messages.clear();
    job->start(options, connection, prompts);
}

bool SyncUser::waitForEnd(int milliseconds)
{
    // qWaitFor keeps processing events while it waits, which lets the job's signals arrive; it
    // gives false when the time runs out first.
    return QTest::qWaitFor([this] { return finished; }, milliseconds);
}

bool SyncUser::synchronise(const SyncRun::Options &options, const FtpSettings &connection)
{
    start(options, connection);
    return waitForEnd();
}
