#pragma once

#include <QList>
#include <QString>

#include <functional>

class FtpClient;
struct FtpListing;
class SyncProgress;

// The program update, step 9 of a synchronisation run: the server's folder "GXUpdate" holds the
// program's files (and one level of sub-folders); every file that is missing here or differs in
// size is offered, downloaded to a staging folder, checked against the maker's signed manifest, and
// only then put in place: new files straight to their places, replacements into "Update/" for
// Swaptail, which the user may start by closing the program.
class SyncUpdate
{
public:
    struct Prompts
    {
        // A question with Yes and No and no icon; true for Yes.
        std::function<bool(const QString &caption, const QString &text)> question;
        // A box with its caption and an OK button.
        std::function<void(const QString &caption, const QString &text)> information;
        // A downloaded update that did not pass the check, and why.
        std::function<void(const QString &text)> refused;
        // Swaptail has been started: the program is to end once the run is over.
        std::function<void()> endProgram;
    };

    // The manifest that signs an update, in "GXUpdate"; its extension keeps it from being taken as
    // an update file.
    static const QString manifestName;

    SyncUpdate(FtpClient *client, SyncProgress *progress, QString updateKey);

    // Runs the step from the server's root folder; returns with some folder current.
    void run(const Prompts &prompts);

    // Whether a listed item is an update file: a file whose extension is not ".txt".
    static bool isUpdateFile(const QString &name, bool isFolder);

private:
    struct Download
    {
        QString remote; // in the folder current when it is downloaded
        QString path; // relative to GXUpdate, as the manifest names it
        QString staged; // full path of the downloaded copy
        QString target; // relative to the program folder
    };

    bool outdated(const QString &localName, const FtpListing &listing, qsizetype entry) const;
    void fetch(Download &download);
    bool verify(const FtpListing &listing, const QList<Download> &downloads, const Prompts &prompts);
    void install(const QList<Download> &downloads);

    FtpClient *m_client;
    SyncProgress *m_progress;
    QString m_updateKey;
    QString m_staging;
};
