#include "platform/SettingsDatabase.h"

#include "platform/SettingsHealth.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Kind = SettingsProblem::Kind;

namespace {

// Keys form a tree of rows; the root is the id 0, which has no row. Names are kept as first written
// and looked up by their case-folded form. Values belong to a key and carry their type.
//
// Each entry brings the schema from the version of its index to the next; user_version holds the
// version of a store.
const char *const migrations[] = {
    // 0 -> 1
    "CREATE TABLE keys ("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  folded TEXT NOT NULL,"
    "  UNIQUE (parent, folded));"
    "CREATE TABLE key_values ("
    "  key INTEGER NOT NULL,"
    "  name TEXT NOT NULL,"
    "  folded TEXT NOT NULL,"
    "  type INTEGER NOT NULL CHECK (type IN (1, 2, 3)),"
    "  data,"
    "  PRIMARY KEY (key, folded)) WITHOUT ROWID;",
};

int primary(int rc)
{
    return rc & 0xff;
}

SettingsDatabase::Unusable unusable(int rc)
{
    return { SettingsDatabase::problemOf(rc) };
}

// Waits for another program that holds the store: tries again every millisecond, up to the number
// of milliseconds given as the context. A short poll gives a waiting copy of the program its turn
// between the transactions of others that keep the store busy, where the growing pauses of
// SQLite's own busy timeout let them take it again and again.
int waitWhileBusy(void *context, int attempt)
{
    if (attempt >= int(reinterpret_cast<qintptr>(context)))
        return 0;
    sqlite3_sleep(1);
    return 1;
}

// Whether this process may write the store: the connection is not read-only (a file without write
// access, a read-only file system), and the folder takes the journal that every write needs.
bool isWritable(sqlite3 *db, const QString &path)
{
    return sqlite3_db_readonly(db, "main") == 0 && QFileInfo(QFileInfo(path).absolutePath()).isWritable();
}

// The file that a path names now; none when there is none.
std::optional<SettingsDatabase::FileIdentity> identityOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return SettingsDatabase::FileIdentity { quint64(status.st_dev), quint64(status.st_ino) };
}

// A connection that a thread has done with, and the file it has open.
struct KeptConnection
{
    QString path;
    SettingsDatabase::FileIdentity identity;
    sqlite3 *db = nullptr;
};

// Set when the thread's kept connections have been closed, as the thread ends; a connection let go
// after that is closed at once.
thread_local bool keptConnectionsGone = false;

// The connections that this thread has done with, at most one per store file, for its next
// operations on the store; closed when the thread ends.
class KeptConnections
{
public:
    KeptConnections() = default;
    KeptConnections(const KeptConnections &) = delete;
    KeptConnections &operator=(const KeptConnections &) = delete;
    ~KeptConnections()
    {
        keptConnectionsGone = true;
        for (const KeptConnection &kept : m_kept)
            sqlite3_close_v2(kept.db);
    }

    std::optional<KeptConnection> take(const QString &path)
    {
        const auto found = std::find_if(
            m_kept.begin(), m_kept.end(), [&path](const KeptConnection &kept) { return kept.path == path; });
        if (found == m_kept.end())
            return std::nullopt;
        KeptConnection kept = *found;
        m_kept.erase(found);
        return kept;
    }

    // False when the thread keeps one for that file already.
    bool keep(const KeptConnection &connection)
    {
        if (std::any_of(m_kept.cbegin(), m_kept.cend(),
                [&connection](const KeptConnection &kept) { return kept.path == connection.path; }))
            return false;
        m_kept.push_back(connection);
        return true;
    }

private:
    std::vector<KeptConnection> m_kept;
};

thread_local KeptConnections keptConnections;

// Makes the file, readable and writable by the user only, before SQLite opens it: SQLite would
// make it readable by everyone, and the store holds passwords. False when it cannot be made.
bool makeOwnerOnlyFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Statement

SettingsDatabase::Statement::Statement(const SettingsDatabase &db, const char *sql)
{
    m_rc = sqlite3_prepare_v2(db.handle(), sql, -1, &m_statement, nullptr);
}

SettingsDatabase::Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

SettingsDatabase::Statement &SettingsDatabase::Statement::bind(int index, const QString &text)
{
    m_texts.append(text.toUtf8());
    const QByteArray &bytes = m_texts.constLast();
    sqlite3_bind_text(m_statement, index, bytes.constData(), int(bytes.size()), nullptr);
    return *this;
}

SettingsDatabase::Statement &SettingsDatabase::Statement::bind(int index, qint64 number)
{
    sqlite3_bind_int64(m_statement, index, number);
    return *this;
}

int SettingsDatabase::Statement::step()
{
    return sqlite3_step(m_statement);
}

qint64 SettingsDatabase::Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SettingsDatabase::Statement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

// ---------------------------------------------------------------------------------------------------------------------
// WriteTransaction

SettingsDatabase::WriteTransaction::WriteTransaction(const SettingsDatabase &db)
    : m_db(db.handle())
{
    m_rc = db.execute("BEGIN IMMEDIATE");
    m_open = m_rc == SQLITE_OK;
}

SettingsDatabase::WriteTransaction::~WriteTransaction()
{
    if (m_open)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

int SettingsDatabase::WriteTransaction::commit()
{
    const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        m_open = false;
    return rc;
}

// ---------------------------------------------------------------------------------------------------------------------
// SettingsDatabase

void SettingsDatabase::Closer::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

SettingsDatabase::SettingsDatabase(sqlite3 *db, QString path)
    : m_db(db)
    , m_path(std::move(path))
{ }

SettingsDatabase &SettingsDatabase::operator=(SettingsDatabase &&other) noexcept
{
    if (this != &other) {
        keep();
        m_db = std::move(other.m_db);
        m_path = std::move(other.m_path);
        m_version = other.m_version;
        m_identity = std::exchange(other.m_identity, std::nullopt);
    }
    return *this;
}

SettingsDatabase::~SettingsDatabase()
{
    keep();
}

void SettingsDatabase::keep()
{
    // Only a whole connection, outside a transaction and without a statement left open, is kept;
    // any other is closed.
    sqlite3 *db = m_db.get();
    if (!db || !m_identity || keptConnectionsGone || sqlite3_get_autocommit(db) == 0
        || sqlite3_next_stmt(db, nullptr) != nullptr)
        return;
    if (keptConnections.keep({ m_path, *m_identity, db }))
        static_cast<void>(m_db.release());
}

std::optional<SettingsDatabase> SettingsDatabase::reconnect(const QString &path, int busyTimeout)
{
    if (keptConnectionsGone)
        return std::nullopt;
    std::optional<KeptConnection> kept = keptConnections.take(path);
    if (!kept)
        return std::nullopt;
    // Closed on the way out, unless it passes.
    SettingsDatabase db(kept->db, path);
    // The path names the file the connection has open still, and the file may still be read and
    // written, as by a connection made anew.
    if (identityOf(path) != kept->identity || ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0
        || !isWritable(db.handle(), path))
        return std::nullopt;
    restrictToOwner(path);
    try {
        db.prepareForUse(path, busyTimeout);
    } catch (const Unusable &) {
        // A connection made anew tells what is wrong.
        return std::nullopt;
    }
    db.m_identity = kept->identity;
    return db;
}

void SettingsDatabase::prepareForUse(const QString &path, int busyTimeout)
{
    // A store that another program held for longer than the busy timeout is not waited for again
    // until it has been seen free.
    setBusyWait(SettingsHealth::instance().isHeld(path) ? 0 : busyTimeout);
    if (const int rc = readVersion(); rc != SQLITE_OK)
        throw unusable(rc);
    if (m_version > schemaVersion())
        throw Unusable { Kind::Newer };
}

int SettingsDatabase::schemaVersion()
{
    return int(std::size(migrations));
}

std::optional<SettingsDatabase> SettingsDatabase::connect(const QString &path, bool create, int busyTimeout)
{
    if (std::optional<SettingsDatabase> kept = reconnect(path, busyTimeout))
        return kept;
    std::optional<FileIdentity> identity = identityOf(path);
    const bool exists = identity.has_value();
    if (!exists) {
        if (!create)
            return std::nullopt;
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !makeOwnerOnlyFile(path))
            throw Unusable { Kind::CannotCreate };
        identity = identityOf(path);
    } else {
        restrictToOwner(path);
    }

    sqlite3 *raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    SettingsDatabase db(raw, path);
    if (opened != SQLITE_OK) {
        if (!exists)
            throw Unusable { Kind::CannotCreate };
        if (!create && !QFileInfo::exists(path))
            return std::nullopt; // removed meanwhile
        throw unusable(opened);
    }
    // Every key is opened for reading and writing, as the program's operations need it: a store that
    // cannot take writes opens no key at all.
    if (!isWritable(raw, path))
        throw Unusable { Kind::ReadOnly };
    // The wait for other programs is set first: the schema is read from here on.
    db.prepareForUse(path, busyTimeout);
    // Rollback journal (the default) with a full sync at every commit: a write is on disk when it
    // returns, and a crash leaves the last committed state.
    if (const int rc = db.execute("PRAGMA synchronous = FULL"); rc != SQLITE_OK)
        throw unusable(rc);
    // Kept for later only while the path names the file it opened.
    if (identity && identityOf(path) == identity)
        db.m_identity = identity;
    return db;
}

int SettingsDatabase::readVersion()
{
    Statement query(*this, "PRAGMA user_version");
    if (query.prepared() != SQLITE_OK)
        return query.prepared();
    const int rc = query.step();
    if (rc != SQLITE_ROW)
        return rc;
    m_version = int(query.integer(0));
    if (m_version != 0)
        return SQLITE_OK;
    // A store without a schema version is new and empty; a database that holds tables belongs to
    // another program and is left alone.
    Statement tables(*this, "SELECT count(*) FROM sqlite_master");
    const int counted = tables.prepared() == SQLITE_OK ? tables.step() : tables.prepared();
    if (counted != SQLITE_ROW)
        return counted;
    if (tables.integer(0) != 0)
        throw Unusable { Kind::Foreign };
    return SQLITE_OK;
}

void SettingsDatabase::prepareSchema()
{
    // Read again: another program may have brought the store up to date meanwhile.
    if (const int rc = readVersion(); rc != SQLITE_OK)
        throw unusable(rc);
    if (m_version > schemaVersion())
        throw Unusable { Kind::Newer };
    for (int version = m_version; version < schemaVersion(); ++version) {
        if (const int rc = execute(migrations[version]); rc != SQLITE_OK)
            throw unusable(rc);
    }
    const QByteArray setVersion = "PRAGMA user_version = " + QByteArray::number(schemaVersion());
    if (const int rc = execute(setVersion.constData()); rc != SQLITE_OK)
        throw unusable(rc);
    m_version = schemaVersion();
}

void SettingsDatabase::setBusyWait(int milliseconds)
{
    sqlite3_busy_handler(handle(), waitWhileBusy, reinterpret_cast<void *>(qintptr(milliseconds)));
}

bool SettingsDatabase::inTransaction() const
{
    return sqlite3_get_autocommit(handle()) == 0;
}

int SettingsDatabase::execute(const char *sql) const
{
    return sqlite3_exec(handle(), sql, nullptr, nullptr, nullptr);
}

QString SettingsDatabase::reason(int rc) const
{
    return QString::fromUtf8(handle() ? sqlite3_errmsg(handle()) : sqlite3_errstr(rc));
}

bool SettingsDatabase::isLock(int rc)
{
    return primary(rc) == SQLITE_BUSY || primary(rc) == SQLITE_LOCKED;
}

SettingsProblem::Kind SettingsDatabase::problemOf(int rc)
{
    if (isLock(rc))
        return Kind::Locked;
    switch (primary(rc)) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Kind::Damaged;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return Kind::ReadOnly;
    default:
        return Kind::Unreadable;
    }
}

void SettingsDatabase::restrictToOwner(const QString &path)
{
    for (const QString &file : { path, path + QStringLiteral("-journal") }) {
        const QByteArray name = QFile::encodeName(file);
        struct stat status = {};
        // Only the owner may change the mode; a file of another user is left as it is.
        if (::stat(name.constData(), &status) == 0 && (status.st_mode & 077) != 0 && status.st_uid == ::geteuid())
            ::chmod(name.constData(), status.st_mode & 0700);
    }
}
