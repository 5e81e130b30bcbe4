#pragma once

#include "platform/SettingsProblem.h"
#include "platform/SettingsSchema.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class SettingsDatabase;
class SettingsStore;

// An open key of the settings store. Each open key holds a connection of its own to the store's
// database (or shares that of the SettingsChange it was opened in) and releases it when closed or
// destroyed, so no key stays open from one operation to the next. (The thread keeps the connection
// itself for its next key, see SettingsDatabase.)
//
// Value names are compared without regard to letter case (Cyrillic included); the spelling of the
// first write is kept. Every value has one of three types: string, integer or boolean. Integers and
// booleans form one family, as 32-bit numbers do in the registry: a boolean is the number 1 for true
// and 0 for false, and any number other than 0 reads as true. So readInteger() of a boolean value
// gives 1 or 0 and readBool() of an integer value succeeds; only a string read as a number, or a
// number read as a string, is a type error.
//
// Failures throw GrumbexError:
//   "Invalid data type for '<name>'"   the value has the other type family;
//   "Failed to get data for '<name>'"  readInteger() or readBool() of an absent value;
//   "Failed to set data for '<name>'"  the store refused a write (a full disk);
//   "The settings store <path> ..."    the store turned out damaged, or another program held it for
//                                      longer than the busy timeout, after the key had opened (a
//                                      problem of the store, see SettingsStore::firstProblem()).
// A write is on disk when it returns, unless the key was opened in a SettingsChange: then it is on
// disk with the change's commit.
class SettingsKey
{
public:
    SettingsKey(SettingsKey &&other) noexcept;
    SettingsKey &operator=(SettingsKey &&other) noexcept;
    SettingsKey(const SettingsKey &) = delete;
    SettingsKey &operator=(const SettingsKey &) = delete;
    ~SettingsKey();

    bool valueExists(const QString &name) const;
    // An absent value reads as an empty string.
    QString readString(const QString &name) const;
    qint32 readInteger(const QString &name) const;
    bool readBool(const QString &name) const;

    // Each write replaces any value of that name, whatever its type was.
    void writeString(const QString &name, const QString &value);
    void writeInteger(const QString &name, qint32 value);
    void writeBool(const QString &name, bool value);
    // Removes the value, so that a reader finds it absent again; a value that is absent already is
    // left so. Throws "Failed to set data for '<name>'" when the store refuses the change.
    void deleteValue(const QString &name);

    // The values of the schema (SettingsSchema.h): read as their type, the schema's value when
    // absent; a value of the other type family is an error, as above.
    QString read(const SettingsValue<QString> &value) const;
    qint32 read(const SettingsValue<qint32> &value) const;
    bool read(const SettingsValue<bool> &value) const;
    // The value when the key holds it, none when it is absent.
    std::optional<QString> readIfPresent(const SettingsValue<QString> &value) const;
    std::optional<qint32> readIfPresent(const SettingsValue<qint32> &value) const;
    std::optional<bool> readIfPresent(const SettingsValue<bool> &value) const;
    void write(const SettingsValue<QString> &value, const QString &text);
    void write(const SettingsValue<qint32> &value, qint32 number);
    void write(const SettingsValue<bool> &value, bool flag);

    // The names of the direct sub-keys, ordered by their case-folded names, then by creation.
    QStringList subKeyNames() const;

    // Reads the integer value (0 when absent), adds one and writes the sum back as an integer, all in
    // one transaction that no other process can interleave with (the change's own, when the key was
    // opened in a SettingsChange). Returns the new value.
    qint32 incrementInteger(const QString &name);

    // Releases the connection; the key cannot be used afterwards.
    void close();

private:
    friend class SettingsStore;
    friend class SettingsChange;

    SettingsKey(std::shared_ptr<SettingsDatabase> db, qint64 id);

    struct Stored;
    std::optional<Stored> fetch(const QString &name) const;
    void store(const QString &name, int type, const QString *text, qint64 number);
    SettingsDatabase &database(const QString &name) const;

    std::shared_ptr<SettingsDatabase> m_db;
    qint64 m_id = 0;
};

// The settings store: a tree of keys holding typed values, kept in an SQLite database. Keys are named
// by their full path from the root with "\\" between the parts ("\\Software\\Tamzor\\Grumbex");
// empty parts are ignored, and the parts are compared without regard to letter case. Keys are never
// deleted from the store; a value only by SettingsKey::deleteValue().
//
// The store holds passwords, so its file is readable and writable by the user only: it is made so,
// and a file found open to others is narrowed whenever it is opened, at start-up first.
//
// Any number of threads may use the store at once, each with keys and changes of its own.
class SettingsStore
{
public:
    explicit SettingsStore(QString databasePath = defaultPath());

    // "Tamzor/Grumbex.sqlite" in the user's configuration folder, looked up anew at each call.
    static QString defaultPath();

    const QString &databasePath() const { return m_path; }

    // How long an operation waits for another program that holds the store before it gives up. A
    // store given up on so is not waited for again in this process until it has been seen free.
    void setBusyTimeout(int milliseconds) { m_busyTimeout = milliseconds; }
    int busyTimeout() const { return m_busyTimeout; }

    // Opens a key by its full path, for reading and writing. With create, the key and its missing
    // parents are created (and the store itself when it does not exist yet). No value when the key
    // does not exist and create is off, or when a part of the path is longer than 255 characters.
    //
    // No value either, whether or not the key exists, when the store cannot be used: the file cannot
    // be created, is damaged, belongs to another program or to a newer version of this one, cannot
    // be written (no write access, a read-only file system), or another program holds it for longer
    // than the busy timeout. Such a store is a problem of the run (firstProblem()); the file itself
    // is never changed or removed for it.
    std::optional<SettingsKey> openKey(const QString &path, bool create) const;

    // The first problem with a store file seen in this process, from any thread. No value while
    // every store could be used.
    static std::optional<SettingsProblem> firstProblem();
    // firstProblem() the first time it is asked for after a problem was seen, so that the user is
    // told once per run; no value before and afterwards.
    static std::optional<SettingsProblem> takeProblem();
    // Forgets every problem seen so far, and that any store was held (for tests).
    static void forgetProblems();

    static constexpr int maxKeyNameLength = 255;
    static constexpr int defaultBusyTimeout = 2000;

private:
    friend class SettingsChange;

    // The parts of a key path, or none when one is too long for a key name.
    static std::optional<QStringList> pathParts(const QString &path);
    std::optional<SettingsKey> open(const QStringList &parts, bool create) const;

    QString m_path;
    int m_busyTimeout = defaultBusyTimeout;
};

// One change of the settings store that writes several values, in one key or in several: the keys
// opened through it (created ones too) and every value written to them reach the store together at
// commit(), or none of them does, when the change is destroyed without a commit (an error ended
// the operation) or the program dies meanwhile. From the first key opened to the commit no other
// connection can write the store; the change is meant to be short.
//
// A key that does not open, and a store that cannot be used, are as with SettingsStore::openKey():
// no key. A store found unusable after the change has begun makes the whole change void: no further
// key opens, and nothing of it is written.
//
// A change belongs to the thread that made it, as do the keys opened through it.
class SettingsChange
{
public:
    explicit SettingsChange(const SettingsStore &store);
    ~SettingsChange();
    SettingsChange(const SettingsChange &) = delete;
    SettingsChange &operator=(const SettingsChange &) = delete;

    std::optional<SettingsKey> openKey(const QString &path, bool create);

    // Writes the change to the store; throws GrumbexError "Failed to set data for '<key path>'"
    // when the store refuses it, and then nothing of it is written.
    void commit();

private:
    SettingsStore m_store;
    std::shared_ptr<SettingsDatabase> m_db;
    QString m_firstKey;
    bool m_firstKeyWritable = false;
    bool m_open = false;
    bool m_broken = false;
};
