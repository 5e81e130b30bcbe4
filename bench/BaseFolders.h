#pragma once

#include "generator/CurseBuilder.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Program folders of word bases for the benchmarks of the generator, each with the shipped templates.

// The large case of the generator's benchmarks: 200 bases of 5,000 words and an unused-words list of
// 10,000 words in capitals, half of them words of the bases (25 of each base), the other half none.
constexpr int manyBasesCount = 200;
constexpr int wordsPerBase = 5000;
constexpr int unusedWordCount = 10000;

// The names and the birth date of the insults measured: the same draws every time.
extern const PersonNames benchPerson;
extern const SeedRule benchBirthDate;

// A program folder in a temporary folder of its own, with "BD" and the shipped "Mask.txt".
class ProgramFolderFixture
{
public:
    ProgramFolderFixture();

    // Makes it the program folder of this process.
    void use() const;
    QString folder() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }

    // Waits until files written now count as settled for the word pools kept between insults, as the
    // bases of a user who is not editing them at that moment are.
    static void letSettle();

private:
    QTemporaryDir m_dir;
};

// The large case: many bases and a long unused-words list.
class ManyBases : public ProgramFolderFixture
{
public:
    ManyBases();

    // The display names of the bases, in catalogue order.
    const QStringList &names() const { return m_names; }
    // The bytes of all base files together.
    qint64 bytes() const { return m_bytes; }

private:
    QStringList m_names;
    qint64 m_bytes = 0;
};
