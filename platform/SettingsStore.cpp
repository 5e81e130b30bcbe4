#include "platform/SettingsStore.h"

#include "platform/GrumbexError.h"
#include "platform/TextCompare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <sqlite3.h>

#include <iterator>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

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
constexpr int schemaVersion = int(std::size(migrations));

enum ValueType { StringType = 1, IntegerType = 2, BooleanType = 3 };

int primary(int rc)
{
    return rc & 0xff;
}

bool isLock(int rc)
{
    return primary(rc) == SQLITE_BUSY || primary(rc) == SQLITE_LOCKED;
}

QString reason(sqlite3 *db, int rc)
{
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

// What is wrong with a store file as a whole, in the words of the notice to the user.
enum class Problem { Damaged, Foreign, Newer, Locked, ReadOnly, CannotCreate, Unreadable };

QString describe(Problem problem)
{
    switch (problem) {
    case Problem::Damaged:
        return u"файл повреждён"_s;
    case Problem::Foreign:
        return u"в файле хранятся данные другой программы"_s;
    case Problem::Newer:
        return u"файл записан более новой версией программы"_s;
    case Problem::Locked:
        return u"файл занят другой программой"_s;
    case Problem::ReadOnly:
        return u"файл защищён от записи"_s;
    case Problem::CannotCreate:
        return u"файл невозможно создать"_s;
    case Problem::Unreadable:
        break;
    }
    return u"файл невозможно прочитать"_s;
}

Problem problemOf(int rc)
{
    if (isLock(rc))
        return Problem::Locked;
    switch (primary(rc)) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Problem::Damaged;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return Problem::ReadOnly;
    default:
        return Problem::Unreadable;
    }
}

// What this process has seen of its store files: the first problem, for the one notice of a run,
// and the stores that another program held for longer than the busy timeout. Such a store is not
// waited for again until it has been seen free, so that a store held for long costs one short wait
// and not one on every operation.
class Health
{
public:
    static Health &instance()
    {
        static Health health;
        return health;
    }

    void note(const QString &path, Problem problem)
    {
        const std::lock_guard lock(m_mutex);
        if (problem == Problem::Locked)
            m_held.insert(path);
        if (!m_first)
            m_first = u"Не удаётся прочитать или сохранить настройки программы в файле %1 (%2). Пока это так, "
                      u"счётчики, имена, профиль и выбранная почтовая служба не сохраняются. Сам файл программа "
                      u"не изменяет и не удаляет."_s.arg(QDir::toNativeSeparators(path), describe(problem));
    }

    bool isHeld(const QString &path)
    {
        const std::lock_guard lock(m_mutex);
        return m_held.contains(path);
    }

    void seenFree(const QString &path)
    {
        const std::lock_guard lock(m_mutex);
        m_held.remove(path);
    }

    std::optional<QString> first()
    {
        const std::lock_guard lock(m_mutex);
        return m_first;
    }

    std::optional<QString> takeNotice()
    {
        const std::lock_guard lock(m_mutex);
        if (!m_first || m_noticeTaken)
            return std::nullopt;
        m_noticeTaken = true;
        return m_first;
    }

    void forget()
    {
        const std::lock_guard lock(m_mutex);
        m_held.clear();
        m_first.reset();
        m_noticeTaken = false;
    }

private:
    std::mutex m_mutex;
    QSet<QString> m_held;
    std::optional<QString> m_first;
    bool m_noticeTaken = false;
};

// A failure of an open key: noted as a problem of the store, and thrown with the technical reason.
GrumbexError storeError(const QString &path, const QString &why, int rc)
{
    Health::instance().note(path, problemOf(rc));
    if (isLock(rc))
        return GrumbexError(u"The settings store %1 is locked by another program: %2"_s.arg(path, why));
    return GrumbexError(u"The settings store %1 cannot be read: %2"_s.arg(path, why));
}

GrumbexError storeError(const QString &path, sqlite3 *db, int rc)
{
    return storeError(path, reason(db, rc), rc);
}

GrumbexError writeError(const QString &path, sqlite3 *db, int rc, const QString &name)
{
    const int code = primary(rc);
    if (isLock(rc) || code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        return storeError(path, db, rc);
    return GrumbexError(u"Failed to set data for '%1'"_s.arg(name));
}

// Thrown while a key is being opened: the store cannot be used, and the key does not open.
struct StoreProblem
{
    Problem problem;
};

StoreProblem storeProblem(int rc)
{
    return { problemOf(rc) };
}

// One prepared statement; the texts bound to it live as long as it does.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // The result of preparing: SQLITE_OK or an error code.
    int prepared() const { return m_rc; }

    Statement &bind(int index, const QString &text)
    {
        m_texts.append(text.toUtf8());
        const QByteArray &bytes = m_texts.constLast();
        sqlite3_bind_text(m_statement, index, bytes.constData(), int(bytes.size()), nullptr);
        return *this;
    }
    Statement &bind(int index, qint64 number)
    {
        sqlite3_bind_int64(m_statement, index, number);
        return *this;
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(m_statement); }

    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    QString text(int column) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
    }

private:
    sqlite3_stmt *m_statement = nullptr;
    int m_rc = SQLITE_OK;
    QList<QByteArray> m_texts;
};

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

void setBusyWait(sqlite3 *db, int milliseconds)
{
    sqlite3_busy_handler(db, waitWhileBusy, reinterpret_cast<void *>(qintptr(milliseconds)));
}

int execute(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// A write transaction taken at once (BEGIN IMMEDIATE), so that a read-modify-write cannot interleave
// with another program's. Rolled back unless committed.
class WriteTransaction
{
public:
    explicit WriteTransaction(sqlite3 *db)
        : m_db(db)
    {
        m_rc = execute(db, "BEGIN IMMEDIATE");
        m_open = m_rc == SQLITE_OK;
    }
    ~WriteTransaction()
    {
        if (m_open)
            execute(m_db, "ROLLBACK");
    }
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    int begun() const { return m_rc; }
    int commit()
    {
        const int rc = execute(m_db, "COMMIT");
        if (rc == SQLITE_OK)
            m_open = false;
        return rc;
    }

private:
    sqlite3 *m_db;
    int m_rc;
    bool m_open = false;
};

// The schema version of the store, or an error code.
struct Version
{
    int rc;
    int version;
};

Version readVersion(sqlite3 *db)
{
    Statement query(db, "PRAGMA user_version");
    if (query.prepared() != SQLITE_OK)
        return { query.prepared(), 0 };
    const int rc = query.step();
    if (rc != SQLITE_ROW)
        return { rc, 0 };
    return { SQLITE_OK, int(query.integer(0)) };
}

// A store without a schema version is new and empty; a database that holds tables belongs to
// another program and is left alone.
void checkEmpty(sqlite3 *db)
{
    Statement tables(db, "SELECT count(*) FROM sqlite_master");
    const int rc = tables.prepared() == SQLITE_OK ? tables.step() : tables.prepared();
    if (rc != SQLITE_ROW)
        throw storeProblem(rc);
    if (tables.integer(0) != 0)
        throw StoreProblem { Problem::Foreign };
}

// Brings the store to the current schema, inside a write transaction that the caller has begun.
void migrate(sqlite3 *db)
{
    // Read again: another program may have brought the store up to date meanwhile.
    const Version current = readVersion(db);
    if (current.rc != SQLITE_OK)
        throw storeProblem(current.rc);
    if (current.version == 0)
        checkEmpty(db);
    for (int version = current.version; version < schemaVersion; ++version) {
        if (const int rc = execute(db, migrations[version]); rc != SQLITE_OK)
            throw storeProblem(rc);
    }
    const QByteArray setVersion = "PRAGMA user_version = " + QByteArray::number(schemaVersion);
    if (const int rc = execute(db, setVersion.constData()); rc != SQLITE_OK)
        throw storeProblem(rc);
}

// The id of a direct sub-key, or none.
std::optional<qint64> findChild(sqlite3 *db, qint64 parent, const QString &name)
{
    Statement query(db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    if (query.prepared() != SQLITE_OK)
        throw storeProblem(query.prepared());
    query.bind(1, parent).bind(2, TextCompare::foldCase(name));
    const int rc = query.step();
    if (rc == SQLITE_ROW)
        return query.integer(0);
    if (rc != SQLITE_DONE)
        throw storeProblem(rc);
    return std::nullopt;
}

// Whether this process may write the store: the connection is not read-only (a file without write
// access, a read-only file system), and the folder takes the journal that every write needs.
bool isWritable(sqlite3 *db, const QString &path)
{
    return sqlite3_db_readonly(db, "main") == 0 && QFileInfo(QFileInfo(path).absolutePath()).isWritable();
}

} // namespace

struct SettingsKey::Stored
{
    int type = StringType;
    qint64 number = 0;
    QString text;
};

// ---------------------------------------------------------------------------------------------------------------------
// SettingsStore

SettingsStore::SettingsStore(QString databasePath)
    : m_path(std::move(databasePath))
{ }

QString SettingsStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Tamzor/Grumbex.sqlite"_s;
}

std::optional<SettingsKey> SettingsStore::openKey(const QString &path, bool create) const
{
    const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part.size() > maxKeyNameLength)
            return std::nullopt;
    }
    try {
        std::optional<SettingsKey> key = open(parts, create);
        Health::instance().seenFree(m_path);
        return key;
    } catch (const StoreProblem &problem) {
        Health::instance().note(m_path, problem.problem);
        return std::nullopt;
    }
}

std::optional<SettingsKey> SettingsStore::open(const QStringList &parts, bool create) const
{
    const bool storeExists = QFileInfo::exists(m_path);
    if (!storeExists) {
        if (!create)
            return std::nullopt;
        if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
            throw StoreProblem { Problem::CannotCreate };
    }

    sqlite3 *raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int opened = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &raw, flags, nullptr);
    SettingsKey::Connection db(raw);
    if (opened != SQLITE_OK) {
        if (!storeExists)
            throw StoreProblem { Problem::CannotCreate };
        if (!create && !QFileInfo::exists(m_path))
            return std::nullopt; // removed meanwhile
        throw storeProblem(opened);
    }
    // Every key is opened for reading and writing, as the program's operations need it: a store that
    // cannot take writes opens no key at all.
    if (!isWritable(db.get(), m_path))
        throw StoreProblem { Problem::ReadOnly };
    // A store that another program held for longer than the busy timeout is not waited for again
    // until it has been seen free.
    setBusyWait(db.get(), Health::instance().isHeld(m_path) ? 0 : m_busyTimeout);
    // Rollback journal (the default) with a full sync at every commit: a write is on disk when it
    // returns, and a crash leaves the last committed state.
    if (const int rc = execute(db.get(), "PRAGMA synchronous = FULL"); rc != SQLITE_OK)
        throw storeProblem(rc);

    const Version version = readVersion(db.get());
    if (version.rc != SQLITE_OK)
        throw storeProblem(version.rc);
    if (version.version > schemaVersion)
        throw StoreProblem { Problem::Newer };
    if (version.version == 0) {
        checkEmpty(db.get());
        if (!create)
            return std::nullopt;
    }

    qint64 id = 0;
    if (create || version.version < schemaVersion) {
        // A write transaction taken at once: creating keys cannot interleave with another program's,
        // and a store that another program holds is found here, before the caller's first write.
        WriteTransaction transaction(db.get());
        if (transaction.begun() != SQLITE_OK)
            throw storeProblem(transaction.begun());
        if (version.version < schemaVersion)
            migrate(db.get());
        bool found = true;
        for (const QString &part : parts) {
            if (const std::optional<qint64> child = findChild(db.get(), id, part)) {
                id = *child;
                continue;
            }
            found = false;
            if (!create)
                break;
            Statement insert(db.get(), "INSERT INTO keys (parent, name, folded) VALUES (?1, ?2, ?3)");
            if (insert.prepared() != SQLITE_OK)
                throw storeProblem(insert.prepared());
            insert.bind(1, id).bind(2, part).bind(3, TextCompare::foldCase(part));
            if (const int rc = insert.step(); rc != SQLITE_DONE)
                throw storeProblem(rc);
            id = sqlite3_last_insert_rowid(db.get());
        }
        if (const int rc = transaction.commit(); rc != SQLITE_OK)
            throw storeProblem(rc);
        if (!found && !create)
            return std::nullopt;
    } else {
        for (const QString &part : parts) {
            const std::optional<qint64> child = findChild(db.get(), id, part);
            if (!child)
                return std::nullopt;
            id = *child;
        }
    }
    setBusyWait(db.get(), m_busyTimeout);
    return SettingsKey(std::move(db), m_path, id);
}

std::optional<QString> SettingsStore::firstProblem()
{
    return Health::instance().first();
}

std::optional<QString> SettingsStore::takeProblemNotice()
{
    return Health::instance().takeNotice();
}

void SettingsStore::forgetProblems()
{
    Health::instance().forget();
}

// ---------------------------------------------------------------------------------------------------------------------
// SettingsKey

void SettingsKey::Closer::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

SettingsKey::SettingsKey(Connection connection, QString storePath, qint64 id)
    : m_db(std::move(connection))
    , m_storePath(std::move(storePath))
    , m_id(id)
{ }

SettingsKey::SettingsKey(SettingsKey &&other) noexcept = default;
SettingsKey &SettingsKey::operator=(SettingsKey &&other) noexcept = default;
SettingsKey::~SettingsKey() = default;

void SettingsKey::close()
{
    m_db.reset();
}

sqlite3 *SettingsKey::connection(const QString &name) const
{
    if (!m_db)
        throw GrumbexError(u"Failed to get data for '%1'"_s.arg(name));
    return m_db.get();
}

std::optional<SettingsKey::Stored> SettingsKey::fetch(const QString &name) const
{
    sqlite3 *db = connection(name);
    Statement query(db, "SELECT type, data FROM key_values WHERE key = ?1 AND folded = ?2");
    if (query.prepared() != SQLITE_OK)
        throw storeError(m_storePath, db, query.prepared());
    query.bind(1, m_id).bind(2, TextCompare::foldCase(name));
    const int rc = query.step();
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        throw storeError(m_storePath, db, rc);
    Stored stored;
    stored.type = int(query.integer(0));
    if (stored.type == StringType)
        stored.text = query.text(1);
    else
        stored.number = query.integer(1);
    return stored;
}

bool SettingsKey::valueExists(const QString &name) const
{
    return fetch(name).has_value();
}

QString SettingsKey::readString(const QString &name) const
{
    const std::optional<Stored> stored = fetch(name);
    if (!stored)
        return {};
    if (stored->type != StringType)
        throw GrumbexError(u"Invalid data type for '%1'"_s.arg(name));
    return stored->text;
}

qint32 SettingsKey::readInteger(const QString &name) const
{
    const std::optional<Stored> stored = fetch(name);
    if (!stored)
        throw GrumbexError(u"Failed to get data for '%1'"_s.arg(name));
    if (stored->type == StringType)
        throw GrumbexError(u"Invalid data type for '%1'"_s.arg(name));
    return qint32(stored->number);
}

bool SettingsKey::readBool(const QString &name) const
{
    return readInteger(name) != 0;
}

void SettingsKey::write(const QString &name, int type, const QString *text, qint64 number)
{
    sqlite3 *db = m_db ? m_db.get() : nullptr;
    if (!db)
        throw GrumbexError(u"Failed to set data for '%1'"_s.arg(name));
    // The first spelling of a name stays; a later write of any letter case replaces the value.
    Statement upsert(db,
        "INSERT INTO key_values (key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
        " ON CONFLICT (key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (upsert.prepared() != SQLITE_OK)
        throw writeError(m_storePath, db, upsert.prepared(), name);
    upsert.bind(1, m_id).bind(2, name).bind(3, TextCompare::foldCase(name)).bind(4, qint64(type));
    if (text)
        upsert.bind(5, *text);
    else
        upsert.bind(5, number);
    if (const int rc = upsert.step(); rc != SQLITE_DONE)
        throw writeError(m_storePath, db, rc, name);
}

void SettingsKey::writeString(const QString &name, const QString &value)
{
    write(name, StringType, &value, 0);
}

void SettingsKey::writeInteger(const QString &name, qint32 value)
{
    write(name, IntegerType, nullptr, value);
}

void SettingsKey::writeBool(const QString &name, bool value)
{
    write(name, BooleanType, nullptr, value ? 1 : 0);
}

void SettingsKey::deleteValue(const QString &name)
{
    sqlite3 *db = m_db ? m_db.get() : nullptr;
    if (!db)
        throw GrumbexError(u"Failed to set data for '%1'"_s.arg(name));
    Statement remove(db, "DELETE FROM key_values WHERE key = ?1 AND folded = ?2");
    if (remove.prepared() != SQLITE_OK)
        throw writeError(m_storePath, db, remove.prepared(), name);
    remove.bind(1, m_id).bind(2, TextCompare::foldCase(name));
    if (const int rc = remove.step(); rc != SQLITE_DONE)
        throw writeError(m_storePath, db, rc, name);
}

QStringList SettingsKey::subKeyNames() const
{
    sqlite3 *db = connection(QString());
    Statement query(db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded, id");
    if (query.prepared() != SQLITE_OK)
        throw storeError(m_storePath, db, query.prepared());
    query.bind(1, m_id);
    QStringList names;
    int rc;
    while ((rc = query.step()) == SQLITE_ROW)
        names.append(query.text(0));
    if (rc != SQLITE_DONE)
        throw storeError(m_storePath, db, rc);
    return names;
}

qint32 SettingsKey::incrementInteger(const QString &name)
{
    sqlite3 *db = m_db ? m_db.get() : nullptr;
    if (!db)
        throw GrumbexError(u"Failed to set data for '%1'"_s.arg(name));
    WriteTransaction transaction(db);
    if (transaction.begun() != SQLITE_OK)
        throw writeError(m_storePath, db, transaction.begun(), name);
    const std::optional<Stored> stored = fetch(name);
    if (stored && stored->type == StringType)
        throw GrumbexError(u"Invalid data type for '%1'"_s.arg(name));
    // A 32-bit counter wraps around as the registry's number does.
    const auto next = qint32(quint32(stored ? stored->number : 0) + 1u);
    writeInteger(name, next);
    if (const int rc = transaction.commit(); rc != SQLITE_OK)
        throw writeError(m_storePath, db, rc, name);
    return next;
}
