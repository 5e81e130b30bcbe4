#pragma once

#include "sync/FtpListing.h"
#include "sync/UpdateManifest.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class FtpClient;
class SettingsStore;
class SyncProgress;

// The program update, step 9 of a synchronisation run. The server's folder "GXUpdate" holds the
// program's files (and one level of sub-folders) beside the maker's signed manifest. The manifest is
// fetched and checked first: a release no newer than the last one accepted is passed over with a
// line in the log, and a server that lacks a signed file, or holds it in another size, has its
// release refused whole. Only what the manifest lists and the program folder lacks or holds with
// another SHA-256 is offered; each download stops at the signed size and must have the signed
// digest. Only once the whole release has passed is anything put in place: new files straight to
// their places, replacements into "Update/" for Swaptail, which the user may start by closing the
// program. A refused release leaves nothing in "Temp/Update" or "Update/".
class SyncUpdate
{
public:
    struct Prompts
    {
        // A question with Yes and No and no icon; true for Yes.
        std::function<bool(const QString &caption, const QString &text)> question;
        // A box with its caption and an OK button.
        std::function<void(const QString &caption, const QString &text)> information;
        // A release that did not pass the check, and why.
        std::function<void(const QString &text)> refused;
        // Swaptail has been started: the program is to end once the run is over.
        std::function<void()> endProgram;
    };

    // The store keeps the highest release accepted with the update key, which checks the manifest.
    // The update of the program folder given (ending with "/").
    SyncUpdate(FtpClient *client, SyncProgress *progress, const SettingsStore &store, QString updateKey,
        QString programFolder);

    // Runs the step from the server's root folder; returns with some folder current.
    void run(const Prompts &prompts);

private:
    // A file of the release that the program folder lacks or holds with another digest.
    struct Offer
    {
        UpdateManifest::Entry entry;
        bool isNew = false; // its place in the program folder is free: it goes there at once
    };

    bool enterUpdateFolder();
    UpdateManifest fetchManifest();
    bool isNewer(const UpdateManifest &manifest);
    void walkServerFolder(const UpdateManifest &manifest);
    QList<Offer> compareProgramFolder(const UpdateManifest &manifest) const;
    bool askToDownload(const QList<Offer> &offers, const Prompts &prompts);
    void downloadRelease(const UpdateManifest &manifest, const QList<Offer> &offers);
    void installRelease(const QList<Offer> &offers);
    void keepRelease(const UpdateManifest &manifest);
    void handOver(const Prompts &prompts);

    const FtpListing &list();
    QString stagedPath(const QString &path) const;

    FtpClient *m_client;
    SyncProgress *m_progress;
    const SettingsStore &m_store;
    QString m_updateKey;
    QString m_folder;
    QString m_staging;
    // The walk of the server's folder, one listing per folder: "GXUpdate", then each sub-folder
    // that the manifest names.
    FtpListing m_updateListing;
    QHash<QString, FtpListing> m_subFolderListings;
};
