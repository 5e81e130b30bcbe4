#include "sync/ServerLock.h"

#include "sync/FtpClient.h"
#include "sync/SyncProgress.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Refusals in a row, with no lock standing, after which the server is taken to make no lock folders.
constexpr int refusalsWithoutLock = 3;

bool isDone(const FtpReply &reply)
{
    return reply.code >= 200 && reply.code < 300;
}

} // namespace

const QString ServerLock::folderName = u"GXsync.lock"_s;

ServerLock::ServerLock(FtpClient *client, SyncProgress *progress, const Timing &timing)
    : m_client(client)
    , m_progress(progress)
    , m_timing(timing)
{ }

bool ServerLock::acquire()
{
    QElapsedTimer clock;
    clock.start();
    std::chrono::milliseconds pause = m_timing.firstPause;
    int refusedWithoutLock = 0;
    bool waitTold = false;
    // When the root was last listed while waiting; none yet.
    QElapsedTimer sinceListed;
    // The root listed behind a first try made with other commands.
    bool listedWithTry = m_tried.has_value();
    for (;;) {
        const FtpReply reply = m_tried ? *std::exchange(m_tried, std::nullopt) : m_client->exchange("MKD", folderName);
        if (isDone(reply)) {
            m_held = true;
            return true;
        }
        // Refused: another user holds the lock, or this server makes no such folder. A try costs the
        // server one reply, and the root's listing (a data connection of its own, which every
        // waiting user would open again and again while the user holding the lock works) is taken
        // at the first refusal and then now and again.
        if (!sinceListed.isValid() || refusedWithoutLock > 0 || sinceListed.hasExpired(m_timing.recheck.count())) {
            const FtpListing &root = std::exchange(listedWithTry, false) ? m_client->listing() : m_client->list();
            sinceListed.start();
            const qsizetype entry = root.indexOf(folderName);
            if (entry < 0) {
                if (++refusedWithoutLock < refusalsWithoutLock)
                    continue;
                m_progress->appendLog(
                    u"Сервер не даёт поставить замок \"%1\": синхронизация идёт без него."_s.arg(folderName));
                return true;
            }
            refusedWithoutLock = 0;
            const QDateTime now = QDateTime::currentDateTimeUtc();
            const std::optional<QDateTime> made = root.modified(entry, now);
            if (made && made->msecsTo(now) > m_timing.stale.count()) {
                m_progress->appendLog(u"Замок \"%1\" стоит на сервере с %2: его поставила синхронизация, которая не "
                                      u"закончилась. Снимаю его."_s.arg(folderName,
                                          QLocale::system().toString(made->toLocalTime(), QLocale::ShortFormat)));
                m_client->exchange("RMD", folderName);
                continue;
            }
        }
        if (!waitTold) {
            m_progress->appendLog(u"На сервере идёт синхронизация другого пользователя: жду очереди."_s);
            waitTold = true;
        }
        const qint64 left = m_timing.wait.count() - clock.elapsed();
        if (left <= 0) {
            m_progress->appendLog(
                u"Не дождался очереди на сервере: маски и базы будут синхронизированы в следующий раз."_s);
            return false;
        }
        // Half as long again, or half as short, at random.
        const double spread = 0.5 + QRandomGenerator::global()->generateDouble();
        const qint64 next = qint64(double(pause.count()) * spread);
        m_client->pause(std::chrono::milliseconds(std::clamp<qint64>(next, 1, left)));
        pause = std::min(pause * 2, m_timing.longestPause);
    }
}

void ServerLock::tried(const FtpReply &made)
{
    m_tried = made;
    if (isDone(made))
        m_held = true;
}

void ServerLock::release(const QString &path)
{
    if (!m_held)
        return;
    m_held = false;
    m_client->exchange("RMD", path);
}

void ServerLock::releaseAndQuit()
{
    if (!m_held)
        return;
    m_held = false;
    m_client->exchangeAndQuit("RMD", folderName);
}

void ServerLock::changeFolderReleaseAndQuit(
    const QString &folder, const std::function<void()> &changed, const std::function<void()> &written)
{
    if (!m_held) {
        m_client->changeDirectoryAndQuit(folder, changed, written);
        return;
    }
    m_client->changeDirectoryAndQuitWith(
        folder, "RMD", folderName,
        [&] {
            m_held = false;
            if (changed)
                changed();
        },
        written);
}

void ServerLock::releaseFromAnyFolder()
{
    if (!m_held)
        return;
    m_held = false;
    if (!isDone(m_client->exchange("RMD", folderName)))
        m_client->exchange("RMD", u"../"_s + folderName);
}
