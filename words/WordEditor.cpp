/*
 * Changes line files as bytes: a file is read under its lock, the changed bytes are worked out as
 * a LineFileEdit, and those bytes are saved before the lock goes. Adding and deleting lines come
 * down to appendLine() and deleteLine(); the word and unused-words commands choose the path, the
 * line's text, where the search starts and whether a missing file counts as empty. The edit
 * returned holds the bytes before and after, so that a list can follow it without reading the file
 * again. The search through the bases takes no lock and compares undecoded bytes.
 */
#include "words/WordEditor.h"

#include "platform/Cp1251.h"
#include "platform/FileLock.h"
#include "platform/GrumbexError.h"
#include "platform/ProgramFolder.h"
#include "words/BaseFiles.h"
#include "words/FilePath.h"
#include "words/LineFile.h"

#include <QDir>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace WordEditor {

namespace {

GrumbexError lineGone(const QString &line, const QString &path)
{
    return GrumbexError(
        u"Строки \"%1\" больше нет в файле %2: список устарел. Выберите базу данных заново."_s.arg(line, path));
}

GrumbexError baseGone(const QString &displayName)
{
    return GrumbexError(u"Не найден файл базы данных \"%1\": его удалили или переименовали."_s.arg(displayName));
}

// Each byte's character in lower case, or 0 for one whose lower case is more than one character.
const std::array<char16_t, 256> &lowerBytes()
{
    // Made on the first call and kept: a local static is initialised once, even when several
    // threads arrive together.
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> made {};
        for (int byte = 0; byte < 256; ++byte) {
            const QString lower = QString(QChar(Cp1251::table()[static_cast<size_t>(byte)])).toLower();
            made[static_cast<size_t>(byte)] = lower.size() == 1 ? lower[0].unicode() : char16_t(0);
        }
        return made;
    }();
    return table;
}

// Whether a base's word lines hold the word, given in lower case.
bool holdsLowered(const LineBytes &file, QStringView wanted)
{
    const std::array<char16_t, 256> &lower = lowerBytes();
    std::optional<LineBytes::Line> line = file.firstLine();
    // Starts at the second line, as the first is the display name. A file without a first line
    // leaves no value, and the loop does not run.
    for (line = line ? file.lineAfter(*line) : line; line; line = file.lineAfter(*line)) {
        const QByteArrayView bytes = file.bytesOf(*line);
        if (bytes.isEmpty())
            continue;
        // Stays -1 for a line whose first byte begins no code; such a line is passed over.
        qsizetype start = -1;
        if (bytes[0] == '3')
            start = 1;
        else if (bytes[0] == '1' || bytes[0] == '2')
            start = 2;
        // A byte is one character here, so lengths are compared before any character: "11abc" has
        // 5 bytes, and less the 2 of its code leaves 3. A lone "1" gives -1, which equals no
        // length.
        if (start < 0 || bytes.size() - start != wanted.size())
            continue;
        qsizetype i = 0;
        // Indexed through unsigned char: where plain char is signed, a byte from 0x80 up would
        // give an index outside the table.
        while (i < wanted.size() && lower[static_cast<unsigned char>(bytes[start + i])] == wanted[i].unicode())
            ++i;
        if (i == wanted.size())
            return true;
    }
    return false;
}

} // namespace

QString unusedWordsPath()
{
    return ProgramFolder::resolve(u"DontUsed.lst"_s);
}

QString baseFile(const QString &displayName)
{
    const QString path = BaseFiles::findByDisplayName(displayName);
    if (path.isEmpty())
        throw baseGone(displayName);
    return path;
}

LineBytes readForChange(const QString &path, Missing missing)
{
    if (missing == Missing::IsEmpty && !FilePath::stamp(path).isValid())
        return {};
    LineBytes file(LineFile::readBytes(path));
    // Checked before any edit is worked out, so the throw comes ahead of the save in both
    // appendLine() and deleteLine().
    if (file.hasNul())
        throw LineFile::hiddenLines(path);
    return file;
}

LineFileEdit appendLine(const QString &path, const QString &line, Missing missing)
{
    // Held from the read to the rename: another copy's change is read here, not overwritten.
    const FileLock lock(path);
    const LineBytes file = readForChange(path, missing);
    if (file.find(line)) {
        // Both sides get the bytes just read, so a list that follows this edit still catches up
        // when it was showing older ones.
        LineFileEdit unchanged;
        unchanged.before = unchanged.after = file.bytes();
        return unchanged;
    }
    LineFileEdit edit = file.appending(line);
    LineFile::saveBytes(path, edit.after);
    return edit;
}

LineFileEdit deleteLine(const QString &path, const QString &text, qsizetype from, Missing missing)
{
    const FileLock lock(path);
    const LineBytes file = readForChange(path, missing);
    const std::optional<LineBytes::Line> line = file.find(text, from);
    if (!line)
        throw lineGone(text, path);
    LineFileEdit edit = file.removing(*line);
    LineFile::saveBytes(path, edit.after);
    return edit;
}

LineFileEdit deleteWord(const QString &path, WordClass wordClass, const QString &word)
{
    // The search begins at index 1 so that a display name that looks like a word line, such as
    // "11abc", is not deleted in place of the word "abc".
    return deleteLine(path, WordLines::code(wordClass) + word, 1, Missing::Fails);
}

LineFileEdit deleteUnusedWord(const QString &word)
{
    return deleteLine(unusedWordsPath(), word, 0, Missing::IsEmpty);
}

LineFileEdit addUnusedWord(const QString &word)
{
    return appendLine(unusedWordsPath(), word, Missing::IsEmpty);
}

QString createBase(const QString &displayName)
{
    const QString folder = ProgramFolder::resolve(u"BD"_s);
    QDir().mkpath(folder);
    // Left only by the return or an exception. A number freed by a deleted base is used again:
    // with 0.txt and 2.txt there, the new base becomes 1.txt.
    for (quint64 n = 0;; ++n) {
        const QString path = ProgramFolder::resolveIn(folder, QString::number(n) + u".txt"_s);
        // Looked at under the file's lock: another copy creating a base at the same moment takes
        // another number.
        const FileLock lock(path);
        // Whatever stands there, a link that leads nowhere too, keeps its number.
        if (!FilePath::isTaken(path)) {
            LineFile::save(path, { displayName });
            return path;
        }
    }
}

void deleteBase(const QString &path)
{
    // Not while another copy is changing the file.
    const FileLock lock(path);
    if (!FilePath::remove(path))
        throw GrumbexError(u"Не удалось удалить файл %1"_s.arg(path));
}

bool anyBaseHolds(const QStringList &displayNames, const QString &word)
{
    // Lowered once for all the bases, as holdsLowered() lowers only the file's side.
    const QString wanted = word.toLower();
    const BaseFiles::Index index;
    for (const QString &name : displayNames) {
        const QString path = index.fileOf(name);
        // Stops the whole search, but only when it is reached: a match in a base earlier in the
        // list has already returned true.
        if (path.isEmpty())
            throw baseGone(name);
        if (holdsLowered(LineBytes(LineFile::readBytes(path)), wanted))
            return true;
    }
    return false;
}

} // namespace WordEditor
