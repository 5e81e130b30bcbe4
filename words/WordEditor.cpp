#include "words/WordEditor.h"

#include "platform/GrumbexError.h"
#include "platform/ProgramFolder.h"
#include "platform/TextCompare.h"
#include "words/BaseFiles.h"
#include "words/LineFile.h"

#include <QDir>
#include <QFileInfo>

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

// Deletes the first line from `from` on that equals the text without regard to case and writes the
// lines back; when there is none, nothing is written.
void deleteFirstLine(const QString &path, QStringList lines, const QString &text, qsizetype from)
{
    const qsizetype at = indexOfLine(lines, text, from);
    if (at < 0)
        throw lineGone(text, path);
    lines.removeAt(at);
    LineFile::save(path, lines);
}

} // namespace

QString unusedWordsPath()
{
    return ProgramFolder::resolve(u"DontUsed.lst"_s);
}

QStringList wordsOfClass(const QStringList &lines, WordClass wordClass)
{
    const QString code = WordLines::code(wordClass);
    QStringList words;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].startsWith(code))
            words.append(lines[i].mid(code.size()));
    }
    return words;
}

QString baseFile(const QString &displayName)
{
    const QString path = BaseFiles::findByDisplayName(displayName);
    if (path.isEmpty())
        throw baseGone(displayName);
    return path;
}

bool appendUnlessHeld(QStringList &lines, const QString &line)
{
    if (indexOfLine(lines, line) >= 0)
        return false;
    lines.append(line);
    return true;
}

qsizetype indexOfLine(const QStringList &lines, const QString &text, qsizetype from)
{
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (TextCompare::sameText(lines[i], text))
            return i;
    }
    return -1;
}

void deleteWord(const QString &path, WordClass wordClass, const QString &word)
{
    deleteFirstLine(path, LineFile::load(path), WordLines::code(wordClass) + word, 1);
}

void deleteUnusedWord(const QString &word)
{
    const QString path = unusedWordsPath();
    deleteFirstLine(path, LineFile::loadIfExists(path), word, 0);
}

void addUnusedWord(const QString &word)
{
    const QString path = unusedWordsPath();
    QStringList lines = LineFile::loadIfExists(path);
    appendUnlessHeld(lines, word);
    LineFile::save(path, lines);
}

QString createBase(const QString &displayName)
{
    const QString folder = ProgramFolder::resolve(u"BD"_s);
    QDir().mkpath(folder);
    for (quint64 n = 0;; ++n) {
        const QString path = ProgramFolder::resolveIn(folder, QString::number(n) + u".txt"_s);
        if (!QFileInfo::exists(path)) {
            LineFile::save(path, { displayName });
            return path;
        }
    }
}

bool anyBaseHolds(const QStringList &displayNames, const QString &word)
{
    const QString wanted = word.toLower();
    const BaseFiles::Index index;
    for (const QString &name : displayNames) {
        const QString path = index.fileOf(name);
        if (path.isEmpty())
            throw baseGone(name);
        const QStringList lines = LineFile::load(path);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString &line = lines[i];
            qsizetype start = -1;
            if (line.startsWith(u'3'))
                start = 1;
            else if (line.startsWith(u'1') || line.startsWith(u'2'))
                start = 2;
            if (start >= 0 && QStringView(line).mid(start).toString().toLower() == wanted)
                return true;
        }
    }
    return false;
}

} // namespace WordEditor
