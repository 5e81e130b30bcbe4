#pragma once

#include "platform/TaskGroup.h"
#include "words/BaseDirectory.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <optional>

class FtpClient;
struct ServerReply;
class SyncProgress;

// The exchange of templates and word bases with the server, steps 1 to 8 of a synchronisation run:
// both template files grow to the union of their lines, server bases of another size are
// downloaded and merged into the local ones (or installed whole when new), and local bases of
// another size are uploaded. Starts in the server's root folder with the root listing fetched and
// ends in the folder "BD".
//
// Made as a look, it takes the same steps on the listings alone, without the server's lock: it
// enters "BD" and lists it, but transfers no file and changes nothing on either side. Where the
// exchange would, it stops with NeedsLock, and the exchange is to be made anew under the lock.
class SyncExchange
{
public:
    enum class Mode { Exchange, Look };
    // Thrown by a look where the exchange would transfer a file or make a folder.
    struct NeedsLock
    {
    };

    // An entry of the base selection dialog: a downloaded base by its display name, and whether to
    // take it (Grayed: take it, the user has it already and it will be merged; the user can only
    // switch between Unchecked and Checked).
    enum class Choice { Unchecked, Checked, Grayed };
    struct BaseEntry
    {
        QString name;
        Choice choice;
    };
    // Shows the entries to the user, who may change them; false when the dialog was cancelled.
    using ChooseBases = std::function<bool(QList<BaseEntry> &entries)>;

    // Rebuilds the window's catalogue of bases from the bases folder and gives what the rebuild read;
    // the folder as just examined by the run, when given, spares the rebuild examining it again.
    using RefreshCatalogue = std::function<BaseNamesRead(const BaseFiles::Examined &examined)>;

    // The exchange for the program folder given; refreshCatalogue rebuilds the window's catalogue of
    // bases before the uploads (none: no window to tell).
    SyncExchange(FtpClient *client, SyncProgress *progress, QString programFolder, RefreshCatalogue refreshCatalogue,
        Mode mode = Mode::Exchange);

    // Runs steps 1 to 8; with `askBases` the user chooses the bases to take. Gives the number of
    // template lines and words added to local files.
    int run(bool askBases, const ChooseBases &chooseBases);

    // Appends to `to` every line of `from` that it does not hold (lines compared whole, without
    // regard to letter case), in order, from the line `first` on; gives how many were appended.
    // Linear in the number of lines.
    static int appendMissing(QStringList &to, const QStringList &from, qsizetype first = 0);
    // The merge of the template files: the server's copy gets every local line it does not hold,
    // then the local file every line of the server's copy (those just appended included) that it
    // does not hold. Gives how many lines the local file gained.
    static int mergeTemplates(QStringList &local, QStringList &server);

    // After run(): the window's catalogue was rebuilt after the last base the exchange wrote here.
    bool catalogueCurrent() const { return m_catalogueCurrent; }
    // The server's current folder is "BD": the exchange (or the look) has entered it.
    bool enteredBases() const { return m_enteredBases; }

    // The merge of a base's server copy into the local base, given as their bytes: the local lines,
    // then, when the copy has words (a line after its display name), the local base has a line and
    // `take` takes the copy by its display name, every line of the copy after the first that they do
    // not hold (compared whole, without regard to letter case); each line followed by CR LF. `added`
    // has no value when the copy was not taken.
    struct BaseMerge
    {
        QByteArray bytes;
        std::optional<int> added;
    };
    static BaseMerge mergeBase(
        const QByteArray &mine, const QByteArray &theirs, const std::function<bool(const QString &)> &take);

private:
    // A base file here, by its name as written: its path and its size as GetSizeofFile() gives it.
    struct LocalBase
    {
        QString path;
        qint32 size;
    };

    QString local(const QString &relativeName) const;
    // Before a transfer or a change: a look stops here.
    void mayChange() const;
    void templates();
    void enterBases();
    // Starts looking at the base files here (and rebuilding the window's catalogue) in a thread, if
    // one can be had.
    void startExamination();
    QStringList chooseDownloads();
    // The base files here, each opened as GetSizeofFile() opens it.
    BaseFiles::Examined examineHere() const;
    QHash<QString, LocalBase> localBases(const BaseFiles::Examined &examined) const;
    void download(const QStringList &names);
    void merge(const QStringList &names, bool askBases, const ChooseBases &chooseBases);
    QList<BaseEntry> offer(const QStringList &names, const ChooseBases &chooseBases);
    void upload();
    // Puts the local file on the server under the remote name, whole or not at all: under a hidden
    // name first, then renamed over the server's copy.
    void replaceOnServer(const QString &localPath, const QString &remote);
    ServerReply renameOnServer(const QString &from, const QString &to);
    void discardOnServer(const QString &name);

    FtpClient *m_client;
    SyncProgress *m_progress;
    QString m_folder;
    RefreshCatalogue m_refreshCatalogue;
    Mode m_mode;
    int m_newWords = 0;
    bool m_enteredBases = false;
    // The base files here, found while the server lists its bases.
    std::future<QHash<QString, LocalBase>> m_localBases;
    bool m_basesWritten = false;
    bool m_catalogueCurrent = false;
    // The listed sizes of the bases to download, by name.
    QHash<QString, qint32> m_listedSizes;
    // Bases (by file name in lower case) whose server copy this run merged here or installed.
    QSet<QString> m_mergedHere;
    // Bases whose server copy a NUL byte partly hides: never replaced.
    QSet<QString> m_keepOnServer;
    // The look at the base files here and the catalogue rebuilt after it while the server lists its
    // bases, for the upload step of a run that writes none here (an empty reading without a
    // catalogue). Last, so that the work is over before anything it may use goes.
    AsideWork<BaseNamesRead> m_listingRead;
};
