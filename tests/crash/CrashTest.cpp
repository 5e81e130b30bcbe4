// Kills the program's write paths with SIGKILL at many moments and checks after each kill that every
// file the path writes is either as it was or as the path leaves it, and that the program starts.
// The paths run in a child process (crash_writer), which says "write" just before the path begins;
// the kills come at delays spread over twice the time an uninterrupted run takes from there to its
// end, so that some land before the write, some in it and some after it.

#include "PeerProcess.h"
#include "TestFolder.h"
#include "app/TForm1.h"
#include "platform/Cp1251.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsSchema.h"
#include "platform/SettingsStore.h"
#include "platform/gui/Dialogs.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <thread>

#include <signal.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Kills per path: enough to land in every step of a write (the temporary file, its sync, the
// rename; SQLite's journal and commit) several times over.
constexpr int killsPerPath = 30;

const QString writer = QStringLiteral(CRASH_WRITER_PATH);

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below the folder (hidden ones too) by its relative path, with its bytes.
QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), bytesOf(path));
    }
    return files;
}

void emptyFolder(const QString &folder)
{
    const QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isDir())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

// What a kill left of a file: the version before the path, the one after it, or neither.
enum class Version { Old, New, Torn };

struct Tally
{
    int kills = 0;
    int old = 0; // every file as before
    int partly = 0; // some files new, the others old (paths that write several files)
    int whole = 0; // every file as after
    int leftovers = 0; // kills that left a temporary file of an interrupted write
};

// The state of the files and of the store that a path is judged by.
struct State
{
    QMap<QString, QByteArray> files;
    QStringList profile;

    bool operator==(const State &) const = default;
};

// The profile as stored: the seven values, or nothing without a profile key.
QStringList storedProfile()
{
    const std::optional<SettingsKey> key = SettingsStore().openKey(SettingsKeys::profile(), false);
    if (!key)
        return {};
    namespace Profile = Settings::Profile;
    QStringList values;
    for (const SettingsValue<QString> &value :
        { Profile::userName, Profile::sex, Profile::city, Profile::age, Profile::call, Profile::source })
        values.append(key->readIfPresent(value).value_or(u"<absent>"_s));
    const std::optional<bool> sent = key->readIfPresent(Profile::sent);
    values.append(sent ? QString::number(*sent) : u"<absent>"_s);
    return values;
}

void storeProfile(const QStringList &values, bool sent)
{
    SettingsChange change { SettingsStore() };
    SettingsKey key = change.openKey(SettingsKeys::profile(), true).value();
    namespace Profile = Settings::Profile;
    const SettingsValue<QString> names[]
        = { Profile::userName, Profile::sex, Profile::city, Profile::age, Profile::call, Profile::source };
    for (int i = 0; i < 6; ++i)
        key.write(names[i], values.value(i));
    key.write(Profile::sent, sent);
    change.commit();
}

} // namespace

class CrashTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // The writers' runtime folder, the user's alone as Qt wants it.
    QTemporaryDir m_runtime;

    // One kind of write path: how to lay out the state before it, what it writes, how to run it.
    struct Path
    {
        QStringList arguments; // after the mode's folder
        std::function<void()> prepare;
        QStringList files; // the files it writes, relative to the program folder
        bool profile = false; // whether it writes the profile
    };

    State state(const Path &path) const
    {
        State result;
        const QMap<QString, QByteArray> all = filesBelow(m_folder->path());
        for (const QString &file : path.files)
            result.files.insert(file, all.value(file, "<absent>"));
        if (path.profile)
            result.profile = storedProfile();
        return result;
    }

    // Files that the kill left beside the written ones: temporary files of an interrupted atomic
    // write and SQLite's journal are expected; anything else is a failure.
    bool leftoversOnly(const Path &path, const QMap<QString, QByteArray> &before) const
    {
        bool found = false;
        for (const QString &file : filesBelow(m_folder->path()).keys()) {
            if (before.contains(file) || path.files.contains(file) || file.startsWith(u"Temp/"_s)
                || file.endsWith(u".grumbex.lock"_s))
                continue;
            bool temporary = false;
            for (const QString &written : path.files)
                temporary = temporary || (file.startsWith(written + u'.') && file.size() == written.size() + 7);
            temporary = temporary || QFileInfo(file).fileName().startsWith(u".grumbex-"_s);
            if (!temporary) {
                qWarning("unexpected file %s", qPrintable(file));
                return false;
            }
            found = true;
        }
        return found;
    }

    // Starts the writer and waits for it to say "write"; the process is running when it returns.
    void startWriter(QProcess &process, const QString &mode, const QStringList &arguments, const QString &folder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtime.path());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(writer, QStringList { mode, folder } + arguments);
        QVERIFY2(process.waitForStarted(30000), qPrintable(process.errorString()));
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(60000))
                QFAIL("the writer never said \"write\"");
        }
        QCOMPARE(process.readLine().trimmed(), QByteArray("write"));
    }

    // The program starts on what the kill left: the window is made without any error.
    static void checkStarts()
    {
        Dialogs::takeShown();
        {
            TForm1 form;
        }
        for (const Dialogs::Shown &shown : Dialogs::takeShown()) {
            QVERIFY2(
                shown.kind != Dialogs::Kind::Error && shown.kind != Dialogs::Kind::ErrorDialog, qPrintable(shown.text));
        }
    }

    static Tally failed(const Tally &tally, const QString &why)
    {
        QTest::qFail(qPrintable(why), __FILE__, __LINE__);
        return tally;
    }

    void prepareAll(const Path &path)
    {
        emptyFolder(m_folder->path());
        QFile::remove(SettingsStore::defaultPath());
        QFile::remove(SettingsStore::defaultPath() + u"-journal"_s);
        path.prepare();
    }

    // Runs the path once whole, then kills it at killsPerPath delays; checks and counts each kill.
    Tally killAtManyMoments(const QString &mode, const Path &path)
    {
        Tally tally;
        prepareAll(path);
        const State before = state(path);
        const QMap<QString, QByteArray> filesBefore = filesBelow(m_folder->path());

        QProcess whole;
        startWriter(whole, mode, path.arguments, m_folder->path());
        QElapsedTimer clock;
        clock.start();
        while (!whole.canReadLine() && whole.waitForReadyRead(120000)) { }
        const qint64 span = clock.nsecsElapsed() / 1000;
        if (whole.readLine().trimmed() != "done" || !whole.waitForFinished(120000) || whole.exitCode() != 0)
            return failed(tally, u"the writer failed on its own"_s);
        const State after = state(path);
        if (after == before)
            return failed(tally, u"the path changed nothing"_s);

        for (int kill = 0; kill < killsPerPath; ++kill) {
            prepareAll(path);
            QProcess process;
            startWriter(process, mode, path.arguments, m_folder->path());
            if (QTest::currentTestFailed())
                return tally;
            std::this_thread::sleep_for(std::chrono::microseconds(span * 2 * kill / killsPerPath));
            ::kill(pid_t(process.processId()), SIGKILL);
            process.waitForFinished(30000);
            ++tally.kills;

            const State now = state(path);
            bool anyOld = false;
            bool anyNew = false;
            for (const QString &file : path.files) {
                const QByteArray &bytes = now.files.value(file);
                const bool isOld = bytes == before.files.value(file);
                const bool isNew = bytes == after.files.value(file);
                if (!isOld && !isNew)
                    return failed(tally, u"kill %1 left %2 torn"_s.arg(kill).arg(file));
                anyOld = anyOld || (isOld && !isNew);
                anyNew = anyNew || (isNew && !isOld);
            }
            if (path.profile) {
                if (now.profile == before.profile)
                    anyOld = true;
                else if (now.profile == after.profile)
                    anyNew = true;
                else
                    return failed(tally, u"kill %1 left the profile %2"_s.arg(kill).arg(now.profile.join(u'|')));
            }
            if (anyOld && anyNew)
                ++tally.partly;
            else if (anyNew)
                ++tally.whole;
            else
                ++tally.old;
            if (leftoversOnly(path, filesBefore))
                ++tally.leftovers;
            else if (QTest::currentTestFailed())
                return tally;
            checkStarts();
            if (QTest::currentTestFailed())
                return tally;
        }
        qInfo("%s: %d kills over %lld us: %d left the old version, %d the new one, %d part old and part new; "
              "%d left a temporary file",
            qPrintable(mode), tally.kills, span * 2, tally.old, tally.whole, tally.partly, tally.leftovers);
        return tally;
    }

    // A base of many lines, so that its rewrite takes long enough to be hit at many moments.
    void writeLargeBase() const
    {
        QStringList lines { u"Прикольные"_s };
        for (int i = 0; i < 100000; ++i)
            lines.append(u"11слово"_s + QString::number(i));
        m_folder->writeLines(u"BD/1.txt"_s, lines);
    }

    static void checkTally(const Tally &tally)
    {
        QCOMPARE(tally.kills, killsPerPath);
        QVERIFY2(tally.old + tally.partly > 0, "no kill came before the write was over");
        QVERIFY2(tally.whole + tally.partly > 0, "no kill came after the write had begun");
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        Dialogs::setTestMode(true);
    }

    void cleanup()
    {
        Dialogs::setTestMode(false);
        m_folder.reset();
    }

    void editorAdd()
    {
        const Tally tally = killAtManyMoments(u"add"_s, { {}, [this] { writeLargeBase(); }, { u"BD/1.txt"_s } });
        checkTally(tally);
    }

    void editorDelete()
    {
        const Tally tally = killAtManyMoments(u"delete"_s, { {}, [this] { writeLargeBase(); }, { u"BD/1.txt"_s } });
        checkTally(tally);
    }

    // A service that replaces another by its server: the old section goes and the new one comes
    // with its proxy entries, in one rewrite.
    void mailServiceSave()
    {
        const Tally tally = killAtManyMoments(u"mail"_s,
            { {},
                [this] {
                    m_folder->writeBytes(u"SMTP.ini"_s,
                        "[mxs.mail.ru]\r\nserver=mxs.mail.ru\r\nport=25\r\n\r\n"
                        "[mx.yandex.ru]\r\nserver=mx.yandex.ru\r\nport=25");
                },
                { u"SMTP.ini"_s } });
        checkTally(tally);
    }

    void profileSave()
    {
        const Tally tally = killAtManyMoments(u"profile"_s,
            { {},
                [] {
                    storeProfile({ u"Петя"_s, u"Неизвестно"_s, u"Москва"_s, u"00 лет"_s, QString(), QString() }, true);
                },
                {}, true });
        checkTally(tally);
    }

    // The same with no profile stored yet: a kill leaves no profile key or the whole profile.
    void firstProfileSave()
    {
        const Tally tally = killAtManyMoments(u"profile"_s, { {}, [] {}, {}, true });
        checkTally(tally);
    }

    // A synchronisation whose base choices change: "BDload.ini", the merged base and the new base
    // each old or new.
    void baseChoicesSave()
    {
        QTemporaryDir server;
        const QString root = server.path() + u"/root"_s;
        const auto prepareServer = [root] {
            QDir(root).removeRecursively();
            QDir().mkpath(root + u"/BD"_s);
            const auto write = [&root](const QString &name, const QStringList &lines) {
                QFile file(root + u'/' + name);
                file.open(QIODevice::WriteOnly);
                for (const QString &line : lines)
                    file.write(Cp1251::encode(line) + "\r\n");
            };
            write(u"Mask.txt"_s, { u"%1 %5"_s });
            write(u"BD/1.txt"_s, { u"Прикольные"_s, u"11кот"_s, u"12кошка"_s, u"3быстро"_s });
            write(u"BD/2.txt"_s, { u"Новая"_s, u"11пёс"_s });
        };
        prepareServer();
        const PeerProcess peer(peerScript(u"ftp_server.py"_s),
            { root, server.path() + u"/log.txt"_s, u"--user"_s, u"grumbex"_s, u"--password"_s, u"pass-word"_s });

        const Tally tally = killAtManyMoments(u"bases"_s,
            { { QString::number(peer.port()) },
                [this, prepareServer] {
                    prepareServer();
                    m_folder->writeLines(u"Mask.txt"_s, { u"%1 %5"_s });
                    m_folder->writeLines(u"BD/1.txt"_s, { u"Прикольные"_s, u"11кот"_s });
                    // The bytes as the program writes them: the section names in its code page.
                    m_folder->writeBytes(
                        u"BDload.ini"_s, Cp1251::encode(u"[Прикольные]\r\nLoad=1\r\n[Новая]\r\nLoad=0\r\n"_s));
                    storeProfile({ u"Петя"_s }, true);
                },
                { u"BDload.ini"_s, u"BD/1.txt"_s, u"BD/2.txt"_s } });
        checkTally(tally);
    }

    // Two copies adding 100 words each to one base at the same moment: every word reaches the file.
    void twoCopiesAddingAtOnceLoseNoWord()
    {
        QStringList lines { u"Прикольные"_s };
        for (int i = 0; i < 20000; ++i)
            lines.append(u"11слово"_s + QString::number(i));
        m_folder->writeLines(u"BD/1.txt"_s, lines);

        constexpr int adds = 100;
        QProcess first;
        QProcess second;
        const QList<std::pair<QProcess *, QString>> copies = { { &first, u"первый"_s }, { &second, u"второй"_s } };
        for (const auto &[process, prefix] : copies) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtime.path());
            process->setProcessEnvironment(environment);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(writer, { u"adds"_s, m_folder->path(), prefix, QString::number(adds) });
            QVERIFY(process->waitForStarted(30000));
            while (!process->canReadLine())
                QVERIFY(process->waitForReadyRead(60000));
            QCOMPARE(process->readLine().trimmed(), QByteArray("ready"));
        }
        // Both at once: the word is handed over before either is waited for.
        for (const auto &[process, prefix] : copies) {
            process->write("go\n");
            QVERIFY(process->waitForBytesWritten(30000));
        }
        for (const auto &[process, prefix] : copies) {
            QVERIFY(process->waitForFinished(300000));
            QCOMPARE(process->exitCode(), 0);
        }

        const QStringList stored = m_folder->readLines(u"BD/1.txt"_s);
        QCOMPARE(stored.mid(0, lines.size()), lines);
        QCOMPARE(stored.size(), lines.size() + 2 * adds);
        for (const auto &[process, prefix] : copies) {
            for (int i = 0; i < adds; ++i)
                QVERIFY2(
                    stored.contains(u"11"_s + prefix + QString::number(i)), qPrintable(prefix + QString::number(i)));
        }
    }
};

QTEST_MAIN(CrashTest)
#include "CrashTest.moc"
