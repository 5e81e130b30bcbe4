#pragma once

#include "platform/SettingsProblem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// One connection to the SQLite file of the settings store: making and securing the file, the
// schema and its migrations, waiting for other programs that hold the file, statements and write
// transactions. What the tables mean is the settings store's business (SettingsStore).
//
// A connection belongs to one thread at a time; any number of connections, in any threads and
// processes, may use one file. A connection that is done with (outside a transaction) is kept by
// the thread that lets it go, for its next connect() to the same file: made anew, a connection
// costs the opening of the file, the reading of its schema and its pragmas, more than most
// operations on the store. A kept connection is taken again only while the path still names the
// file it has open, and after the checks that connect() makes of a file it opens.
class SettingsDatabase
{
public:
    // Thrown while a connection is made or a key is looked up: the store as a whole cannot be used.
    struct Unusable
    {
        SettingsProblem::Kind kind;
    };

    // The file a connection has open: its device and inode, as the status of its path gives them.
    struct FileIdentity
    {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileIdentity &) const = default;
    };

    // One prepared statement; the texts bound to it live as long as it does.
    class Statement
    {
    public:
        Statement(const SettingsDatabase &db, const char *sql);
        ~Statement();
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;

        // The result of preparing: SQLITE_OK or an error code.
        int prepared() const { return m_rc; }

        Statement &bind(int index, const QString &text);
        Statement &bind(int index, qint64 number);

        // SQLITE_ROW, SQLITE_DONE or an error code.
        int step();

        qint64 integer(int column) const;
        QString text(int column) const;

    private:
        sqlite3_stmt *m_statement = nullptr;
        int m_rc;
        QList<QByteArray> m_texts;
    };

    // A write transaction taken at once (BEGIN IMMEDIATE), so that a read-modify-write cannot
    // interleave with another connection's. Rolled back unless committed.
    class WriteTransaction
    {
    public:
        explicit WriteTransaction(const SettingsDatabase &db);
        ~WriteTransaction();
        WriteTransaction(const WriteTransaction &) = delete;
        WriteTransaction &operator=(const WriteTransaction &) = delete;

        int begun() const { return m_rc; }
        int commit();

    private:
        sqlite3 *m_db;
        int m_rc;
        bool m_open = false;
    };

    // Connects to the store's file for reading and writing. With create, the file (and its folder)
    // is made when missing, readable and writable by the user only; without, there is no connection
    // to a missing file. A file that others may read or write is narrowed to the user first.
    // While the file is noted as held by another program (SettingsHealth), the connection does not
    // wait for it. Throws Unusable for a file that is damaged, belongs to another program or to a
    // newer version of this one, cannot be written, or cannot be made.
    static std::optional<SettingsDatabase> connect(const QString &path, bool create, int busyTimeout);

    SettingsDatabase(SettingsDatabase &&other) noexcept = default;
    SettingsDatabase &operator=(SettingsDatabase &&other) noexcept;
    // Keeps the connection for the thread's next connect() to the file, when it can be used again.
    ~SettingsDatabase();

    sqlite3 *handle() const { return m_db.get(); }
    const QString &path() const { return m_path; }

    // Whether the file holds the tables of the current schema; a new, empty file holds none.
    bool hasSchema() const { return m_version == schemaVersion(); }
    // Whether the file holds no tables at all yet.
    bool isNew() const { return m_version == 0; }
    // Creates or brings up to date the tables, inside a write transaction that the caller has begun.
    // Throws Unusable.
    void prepareSchema();

    // How long a statement waits for another program that holds the file.
    void setBusyWait(int milliseconds);
    // Whether a transaction is open on this connection.
    bool inTransaction() const;
    int execute(const char *sql) const;

    // The reason of an error code in SQLite's words.
    QString reason(int rc) const;
    // Whether an error code means that another program holds the file.
    static bool isLock(int rc);
    // What an error code means for the store as a whole.
    static SettingsProblem::Kind problemOf(int rc);
    static int schemaVersion();

    // Narrows the file and its journal to their owner, when others may read or write them.
    static void restrictToOwner(const QString &path);

private:
    struct Closer
    {
        void operator()(sqlite3 *db) const;
    };

    SettingsDatabase(sqlite3 *db, QString path);
    // A connection this thread kept for the file at the path, checked as connect() checks a file it
    // opens; none when there is none, or when the path names another file now.
    static std::optional<SettingsDatabase> reconnect(const QString &path, int busyTimeout);
    // Makes the connection ready for a caller: its busy wait set, its schema version read.
    void prepareForUse(const QString &path, int busyTimeout);
    void keep();
    int readVersion();

    std::unique_ptr<sqlite3, Closer> m_db;
    QString m_path;
    int m_version = 0;
    // Set once the connection has been made whole and checked: only such a connection is kept.
    std::optional<FileIdentity> m_identity;
};
