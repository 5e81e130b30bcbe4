/*
 * Maps key paths and typed values onto two SQLite tables: keys, a tree linked by parent ids, and
 * key_values, the values under a key's id. Opening a key splits the path, connects, brings the
 * schema up to date where needed and walks the parts down from the root; the resulting SettingsKey
 * carries the connection and the id that its statements use. Failures while opening travel as
 * Unusable and end as a noted problem and an empty result, whereas failures of an open key are
 * thrown as GrumbexError. SettingsChange makes the same walk inside one transaction that its keys
 * share.
 */
#include "platform/SettingsStore.h"

#include "platform/GrumbexError.h"
#include "platform/SettingsDatabase.h"
#include "platform/SettingsHealth.h"
#include "platform/TextCompare.h"

#include <QStandardPaths>

#include <sqlite3.h>

using namespace Qt::Literals::StringLiterals;

using Statement = SettingsDatabase::Statement;
using WriteTransaction = SettingsDatabase::WriteTransaction;

namespace {

// These numbers are stored in the type column, so changing one would make existing files read
// wrongly.
enum ValueType { StringType = 1, IntegerType = 2, BooleanType = 3 };

void noteProblem(const QString &path, SettingsProblem::Kind kind)
{
    SettingsHealth::instance().note({ path, kind });
}

// A failure of an open key: noted as a problem of the store, and thrown with the technical reason.
GrumbexError storeError(const SettingsDatabase &db, int rc)
{
    // Noting a lock also puts the path among the held ones, so that later connections do not wait
    // for it until it is seen free.
    noteProblem(db.path(), SettingsDatabase::problemOf(rc));
    if (SettingsDatabase::isLock(rc))
        return GrumbexError(u"The settings store %1 is locked by another program: %2"_s.arg(db.path(), db.reason(rc)));
    return GrumbexError(u"The settings store %1 cannot be read: %2"_s.arg(db.path(), db.reason(rc)));
}

// Only a lock or damage is noted as a problem of the whole store; any other kind concerns this one
// write and is thrown with the name alone.
GrumbexError writeError(const SettingsDatabase &db, int rc, const QString &name)
{
    const SettingsProblem::Kind kind = SettingsDatabase::problemOf(rc);
    if (kind == SettingsProblem::Kind::Locked || kind == SettingsProblem::Kind::Damaged)
        return storeError(db, rc);
    return GrumbexError(u"Failed to set data for '%1'"_s.arg(name));
}

SettingsDatabase::Unusable unusable(int rc)
{
    return { SettingsDatabase::problemOf(rc) };
}

// The id of a direct sub-key, or none.
std::optional<qint64> findChild(const SettingsDatabase &db, qint64 parent, const QString &name)
{
    Statement query(db, "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    if (query.prepared() != SQLITE_OK)
        throw unusable(query.prepared());
    // The name must be folded by the same function that filled the folded column in findKey(), or
    // existing keys would not be found and would be created twice.
    query.bind(1, parent).bind(2, TextCompare::foldCase(name));
    const int rc = query.step();
    if (rc == SQLITE_ROW)
        return query.integer(0);
    if (rc != SQLITE_DONE)
        throw unusable(rc);
    return std::nullopt;
}

// The id of the key at the path, the missing keys created on the way when asked to; none when it
// does not exist and is not created. Creating needs a write transaction.
std::optional<qint64> findKey(const SettingsDatabase &db, const QStringList &parts, bool create)
{
    // Id 0 is the root, the parent of the top-level keys; an empty path therefore gives 0 without
    // a query.
    qint64 id = 0;
    for (const QString &part : parts) {
        if (const std::optional<qint64> child = findChild(db, id, part)) {
            id = *child;
            continue;
        }
        if (!create)
            return std::nullopt;
        // Each new key hangs under the id reached so far: with A present and A\B\C asked for, B is
        // inserted under A's id and C then under B's.
        Statement insert(db, "INSERT INTO keys (parent, name, folded) VALUES (?1, ?2, ?3)");
        if (insert.prepared() != SQLITE_OK)
            throw unusable(insert.prepared());
        insert.bind(1, id).bind(2, part).bind(3, TextCompare::foldCase(part));
        if (const int rc = insert.step(); rc != SQLITE_DONE)
            throw unusable(rc);
        // SQLite keeps this id per connection, so inserts made by others cannot disturb it, but it
        // has to be read before the next insert here.
        id = sqlite3_last_insert_rowid(db.handle());
    }
    return id;
}

} // namespace

// One row of key_values as fetched: text is filled for StringType and number for the other types,
// while the unused member keeps its default.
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

std::optional<QStringList> SettingsStore::pathParts(const QString &path)
{
    // Leading and doubled separators vanish here. The length is counted in UTF-16 units: a part of
    // 255 passes, one of 256 rejects the whole path.
    const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part.size() > maxKeyNameLength)
            return std::nullopt;
    }
    return parts;
}

std::optional<SettingsKey> SettingsStore::openKey(const QString &path, bool create) const
{
    const std::optional<QStringList> parts = pathParts(path);
    if (!parts)
        return std::nullopt;
    try {
        std::optional<SettingsKey> key = open(*parts, create);
        // Reached whenever open() does not throw, also when the key is absent, since the store did
        // not turn out to be locked.
        SettingsHealth::instance().seenFree(m_path);
        return key;
    } catch (const SettingsDatabase::Unusable &problem) {
        noteProblem(m_path, problem.kind);
        return std::nullopt;
    }
}

std::optional<SettingsKey> SettingsStore::open(const QStringList &parts, bool create) const
{
    std::optional<SettingsDatabase> connected = SettingsDatabase::connect(m_path, create, m_busyTimeout);
    if (!connected)
        return std::nullopt;
    auto db = std::make_shared<SettingsDatabase>(std::move(*connected));
    // A new store holds no key yet; its tables are made only when a key is created.
    if (db->isNew() && !create)
        return std::nullopt;
    std::optional<qint64> id;
    // A store whose schema is not current goes this way even for plain reading, because bringing
    // it up to date needs a write transaction.
    if (create || !db->hasSchema()) {
        // A write transaction taken at once: creating keys cannot interleave with another program's,
        // and a store that another program holds is found here, before the caller's first write.
        WriteTransaction transaction(*db);
        if (transaction.begun() != SQLITE_OK)
            throw unusable(transaction.begun());
        // The tables have to be current before findKey() queries them. If either call throws, the
        // transaction is rolled back as it goes out of scope, so no half-made path of keys
        // remains.
        db->prepareSchema();
        id = findKey(*db, parts, create);
        if (const int rc = transaction.commit(); rc != SQLITE_OK)
            throw unusable(rc);
    } else {
        id = findKey(*db, parts, false);
    }
    if (!id)
        return std::nullopt;
    // The connection may have been made without a wait, when the file was noted as held; from here
    // on the key's own statements wait the full timeout.
    db->setBusyWait(m_busyTimeout);
    return SettingsKey(std::move(db), *id);
}

std::optional<SettingsProblem> SettingsStore::firstProblem()
{
    return SettingsHealth::instance().first();
}

std::optional<SettingsProblem> SettingsStore::takeProblem()
{
    return SettingsHealth::instance().takeFirst();
}

void SettingsStore::forgetProblems()
{
    SettingsHealth::instance().forget();
}

// ---------------------------------------------------------------------------------------------------------------------
// SettingsChange

SettingsChange::SettingsChange(const SettingsStore &store)
    : m_store(store)
{ }

SettingsChange::~SettingsChange()
{
    // Keys opened through the change share the connection and may outlive it, so the rollback
    // cannot be left to the closing of the connection.
    if (m_open)
        m_db->execute("ROLLBACK");
}

std::optional<SettingsKey> SettingsChange::openKey(const QString &path, bool create)
{
    const std::optional<QStringList> parts = SettingsStore::pathParts(path);
    if (!parts || m_broken)
        return std::nullopt;
    try {
        if (!m_db) {
            std::optional<SettingsDatabase> connected
                = SettingsDatabase::connect(m_store.databasePath(), create, m_store.busyTimeout());
            // Nothing has begun yet, so a later call with create can still make the store.
            if (!connected)
                return std::nullopt;
            auto db = std::make_shared<SettingsDatabase>(std::move(*connected));
            // Taken at once and held to the commit: the whole change is one write of the store.
            if (const int rc = db->execute("BEGIN IMMEDIATE"); rc != SQLITE_OK)
                throw unusable(rc);
            // Set only after the transaction has begun, so that BEGIN itself keeps the wait that
            // connect() chose for a file noted as held.
            db->setBusyWait(m_store.busyTimeout());
            // The members are set only now: when BEGIN fails, the local connection is let go, the
            // change is not marked broken and the next call connects anew.
            m_db = std::move(db);
            m_open = true;
        }
        // A commit that fails names the first key opened for writing (or the first key opened).
        if (m_firstKey.isEmpty() || (create && !m_firstKeyWritable)) {
            // With A opened for reading and then B and C with create, B is the name kept.
            m_firstKey = path;
            m_firstKeyWritable = create;
        }
        if (!m_db->hasSchema()) {
            // The transaction stays open, so a later call with create makes the tables within the
            // same change.
            if (m_db->isNew() && !create)
                return std::nullopt;
            m_db->prepareSchema();
        }
        const std::optional<qint64> id = findKey(*m_db, *parts, create);
        SettingsHealth::instance().seenFree(m_store.databasePath());
        if (!id)
            return std::nullopt;
        return SettingsKey(m_db, *id);
    } catch (const SettingsDatabase::Unusable &problem) {
        noteProblem(m_store.databasePath(), problem.kind);
        // Whatever the change did so far is not to be written: its transaction stays open until
        // the change is destroyed, and is rolled back then.
        m_broken = m_open;
        return std::nullopt;
    }
}

void SettingsChange::commit()
{
    // Neither a change that opened no transaction nor a broken one throws here; the caller of a
    // broken one was told by the key that did not open.
    if (!m_open || m_broken)
        return;
    if (const int rc = m_db->execute("COMMIT"); rc != SQLITE_OK)
        throw writeError(*m_db, rc, m_firstKey);
    // Cleared only after success: when COMMIT fails, the destructor still rolls back.
    m_open = false;
}

// ---------------------------------------------------------------------------------------------------------------------
// SettingsKey

SettingsKey::SettingsKey(std::shared_ptr<SettingsDatabase> db, qint64 id)
    : m_db(std::move(db))
    , m_id(id)
{ }

// A key that was moved from has no connection, and its reads and writes throw as they do after
// close().
SettingsKey::SettingsKey(SettingsKey &&other) noexcept = default;
SettingsKey &SettingsKey::operator=(SettingsKey &&other) noexcept = default;
SettingsKey::~SettingsKey() = default;

void SettingsKey::close()
{
    m_db.reset();
}

// For the reading methods, whose message this is; the writing methods test the connection
// themselves to report a failure to set.
SettingsDatabase &SettingsKey::database(const QString &name) const
{
    if (!m_db)
        throw GrumbexError(u"Failed to get data for '%1'"_s.arg(name));
    return *m_db;
}

std::optional<SettingsKey::Stored> SettingsKey::fetch(const QString &name) const
{
    const SettingsDatabase &db = database(name);
    Statement query(db, "SELECT type, data FROM key_values WHERE key = ?1 AND folded = ?2");
    if (query.prepared() != SQLITE_OK)
        throw storeError(db, query.prepared());
    query.bind(1, m_id).bind(2, TextCompare::foldCase(name));
    const int rc = query.step();
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        throw storeError(db, rc);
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
    // Keeps the low 32 bits, so a stored 4294967295 would read as -1.
    return qint32(stored->number);
}

bool SettingsKey::readBool(const QString &name) const
{
    return readInteger(name) != 0;
}

// Presence is asked first because readString() gives an empty string for an absent value, which
// could not be told from a stored empty one.
std::optional<QString> SettingsKey::readIfPresent(const SettingsValue<QString> &value) const
{
    if (!valueExists(value.nameText()))
        return std::nullopt;
    return readString(value.nameText());
}

// Presence is asked first because readInteger() throws for an absent value.
std::optional<qint32> SettingsKey::readIfPresent(const SettingsValue<qint32> &value) const
{
    if (!valueExists(value.nameText()))
        return std::nullopt;
    return readInteger(value.nameText());
}

std::optional<bool> SettingsKey::readIfPresent(const SettingsValue<bool> &value) const
{
    if (!valueExists(value.nameText()))
        return std::nullopt;
    return readBool(value.nameText());
}

QString SettingsKey::read(const SettingsValue<QString> &value) const
{
    return readIfPresent(value).value_or(value.absentValue());
}

// The schema's value stands in for absence only: an absent "Proxy Port" reads as 23, a stored 0 as
// 0, and a string under that name still throws.
qint32 SettingsKey::read(const SettingsValue<qint32> &value) const
{
    return readIfPresent(value).value_or(value.absent);
}

bool SettingsKey::read(const SettingsValue<bool> &value) const
{
    return readIfPresent(value).value_or(value.absent);
}

void SettingsKey::write(const SettingsValue<QString> &value, const QString &text)
{
    writeString(value.nameText(), text);
}

void SettingsKey::write(const SettingsValue<qint32> &value, qint32 number)
{
    writeInteger(value.nameText(), number);
}

void SettingsKey::write(const SettingsValue<bool> &value, bool flag)
{
    writeBool(value.nameText(), flag);
}

// A null text means that number is written. The type has to fit the data passed, since fetch()
// chooses by it how to read the column. Outside a change the one statement is a transaction of its
// own, so no separate commit follows.
void SettingsKey::store(const QString &name, int type, const QString *text, qint64 number)
{
    if (!m_db)
        throw GrumbexError(u"Failed to set data for '%1'"_s.arg(name));
    const SettingsDatabase &db = *m_db;
    // The first spelling of a name stays; a later write of any letter case replaces the value.
    Statement upsert(db,
        "INSERT INTO key_values (key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
        " ON CONFLICT (key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    // SQLite prepares the ON CONFLICT clause only when a unique index covers key and folded, so a
    // table without one fails here and not at the first duplicate.
    if (upsert.prepared() != SQLITE_OK)
        throw writeError(db, upsert.prepared(), name);
    upsert.bind(1, m_id).bind(2, name).bind(3, TextCompare::foldCase(name)).bind(4, qint64(type));
    if (text)
        upsert.bind(5, *text);
    else
        upsert.bind(5, number);
    if (const int rc = upsert.step(); rc != SQLITE_DONE)
        throw writeError(db, rc, name);
}

void SettingsKey::writeString(const QString &name, const QString &value)
{
    store(name, StringType, &value, 0);
}

void SettingsKey::writeInteger(const QString &name, qint32 value)
{
    store(name, IntegerType, nullptr, value);
}

void SettingsKey::writeBool(const QString &name, bool value)
{
    store(name, BooleanType, nullptr, value ? 1 : 0);
}

void SettingsKey::deleteValue(const QString &name)
{
    if (!m_db)
        throw GrumbexError(u"Failed to set data for '%1'"_s.arg(name));
    const SettingsDatabase &db = *m_db;
    Statement remove(db, "DELETE FROM key_values WHERE key = ?1 AND folded = ?2");
    if (remove.prepared() != SQLITE_OK)
        throw writeError(db, remove.prepared(), name);
    remove.bind(1, m_id).bind(2, TextCompare::foldCase(name));
    // A DELETE that matches no row also ends with SQLITE_DONE, which is why removing an absent
    // value is no error.
    if (const int rc = remove.step(); rc != SQLITE_DONE)
        throw writeError(db, rc, name);
}

QStringList SettingsKey::subKeyNames() const
{
    const SettingsDatabase &db = database(QString());
    Statement query(db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded, id");
    if (query.prepared() != SQLITE_OK)
        throw storeError(db, query.prepared());
    query.bind(1, m_id);
    QStringList names;
    int rc;
    while ((rc = query.step()) == SQLITE_ROW)
        names.append(query.text(0));
    // Only SQLITE_DONE means that the list is whole; an error part way throws instead of returning
    // the names gathered so far.
    if (rc != SQLITE_DONE)
        throw storeError(db, rc);
    return names;
}

qint32 SettingsKey::incrementInteger(const QString &name)
{
    if (!m_db)
        throw GrumbexError(u"Failed to set data for '%1'"_s.arg(name));
    const SettingsDatabase &db = *m_db;
    // Inside a change its transaction holds the store already.
    std::optional<WriteTransaction> transaction;
    // SQLite does not nest transactions, so a second BEGIN inside a change would fail.
    if (!db.inTransaction()) {
        transaction.emplace(db);
        if (transaction->begun() != SQLITE_OK)
            throw writeError(db, transaction->begun(), name);
    }
    // Read only once the transaction is held; read earlier, two programs could both see 5 and both
    // write 6. A throw from here on rolls back a transaction begun above.
    const std::optional<Stored> stored = fetch(name);
    if (stored && stored->type == StringType)
        throw GrumbexError(u"Invalid data type for '%1'"_s.arg(name));
    // A 32-bit counter wraps around as the registry's number does.
    const auto next = qint32(quint32(stored ? stored->number : 0) + 1u);
    // After 2147483647 comes -2147483648, which is both stored and returned. The value becomes an
    // integer whatever it was: a boolean true turns into 2.
    writeInteger(name, next);
    // Within a change the commit is left to SettingsChange, and the new number is lost if the
    // change is rolled back.
    if (transaction) {
        if (const int rc = transaction->commit(); rc != SQLITE_OK)
            throw writeError(db, rc, name);
    }
    return next;
}
