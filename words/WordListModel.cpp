/*
 * Shows chosen lines of a file as rows, keeping the file's bytes and the offset at which each
 * shown word starts. reset() builds the offsets by walking all lines; follow() avoids that walk
 * for an edit made to exactly the bytes held, moving one row and shifting the later offsets. The
 * offsets are valid only for the bytes they were taken from, so both change together, and they
 * stay in ascending order, which followRemoved() relies on.
 */
#include "words/WordListModel.h"

#include "platform/Cp1251.h"

#include <algorithm>

WordListModel::Filter WordListModel::Filter::ofClass(WordClass wordClass)
{
    return { true, WordLines::code(wordClass).toLatin1() };
}

WordListModel::WordListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void WordListModel::show(const QByteArray &bytes, const Filter &filter)
{
    if (filter == m_filter && bytes == m_file.bytes())
        return;
    reset(bytes, filter);
}

void WordListModel::clear()
{
    // The filter is kept; only the bytes go, and with them the rows.
    reset({}, m_filter);
}

void WordListModel::reset(const QByteArray &bytes, const Filter &filter)
{
    beginResetModel();
    m_file = LineBytes(bytes);
    m_filter = filter;
    m_starts.clear();
    for (std::optional<LineBytes::Line> line = m_file.firstLine(); line; line = m_file.lineAfter(*line)) {
        // An empty code begins any line, so allLines() shows them all. With the code "11", a line
        // starting at byte 10 gives the offset 12.
        if ((line->index > 0 || !filter.fromSecondLine) && m_file.bytesOf(*line).startsWith(filter.code))
            m_starts.push_back(line->start + filter.code.size());
    }
    endResetModel();
}

void WordListModel::follow(const LineFileEdit &edit, const Filter &filter)
{
    // The edit's position counts in the bytes the command read, so it can be applied only when the
    // list holds those same bytes and the same filter.
    const bool stepByStep = filter == m_filter && edit.at >= 0 && edit.before == m_file.bytes();
    if (!stepByStep) {
        show(edit.after, filter);
        return;
    }
    switch (edit.kind) {
    case LineFileEdit::Kind::Unchanged:
        break;
    case LineFileEdit::Kind::Appended:
        followAppended(edit);
        break;
    case LineFileEdit::Kind::Removed:
        followRemoved(edit);
        break;
    }
}

void WordListModel::followAppended(const LineFileEdit &edit)
{
    // A line put in at the very start is the first line, which a base shows not.
    const QByteArrayView line = QByteArrayView(edit.after).sliced(edit.at, edit.size);
    const bool shown = (edit.at > 0 || !m_filter.fromSecondLine) && line.startsWith(m_filter.code);
    if (!shown || edit.at != edit.before.size()) {
        // Lines in the middle move the rows after them: shown afresh.
        if (shown)
            reset(edit.after, m_filter);
        else
            m_file = LineBytes(edit.after);
        return;
    }
    // A line added at the end of the file becomes the last row, and pushing its offset to the back
    // keeps the offsets ascending.
    const int row = int(m_starts.size());
    beginInsertRows({}, row, row);
    m_file = LineBytes(edit.after);
    m_starts.push_back(edit.at + m_filter.code.size());
    endInsertRows();
}

void WordListModel::followRemoved(const LineFileEdit &edit)
{
    if (edit.at == 0 && m_filter.fromSecondLine) {
        // The second line becomes the first, which a base shows not.
        reset(edit.after, m_filter);
        return;
    }
    // Finds the first word starting at or after the removed line; it is that line's own only if it
    // starts before the line's end. With offsets 12, 20 and 30, removing 8 bytes at 18 finds 20,
    // which is below 26: row 1 goes, and 30 becomes 22.
    const auto removed = std::lower_bound(m_starts.begin(), m_starts.end(), edit.at);
    const bool rowRemoved = removed != m_starts.end() && *removed < edit.at + edit.size;
    const int row = int(removed - m_starts.begin());
    if (rowRemoved)
        beginRemoveRows({}, row, row);
    // When the removed line was not shown, no row goes, yet the words after it still move down in
    // the bytes.
    const auto rest = rowRemoved ? m_starts.erase(removed) : removed;
    for (auto start = rest; start != m_starts.end(); ++start)
        *start -= edit.size;
    m_file = LineBytes(edit.after);
    if (rowRemoved)
        endRemoveRows();
}

QString WordListModel::word(qsizetype row) const
{
    const qsizetype start = m_starts.at(size_t(row));
    const char *data = m_file.bytes().constData();
    qsizetype end = start;
    // The end is not stored but looked for: a line break or the end of the text stops it.
    while (end < m_file.textSize() && data[end] != '\r' && data[end] != '\n')
        ++end;
    return Cp1251::decode(QByteArrayView(data + start, end - start));
}

int WordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_starts.size());
}

QVariant WordListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::AccessibleTextRole)
        return {};
    return word(index.row());
}
