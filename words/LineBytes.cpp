/*
 * Steps through the lines of a byte buffer by offsets and builds the buffer that results from
 * adding or dropping one line. Each Line carries the start of the next, so a walk goes forward
 * from the first line and keeps no state in the object. Both edits first ask whether the bytes are
 * already in CR LF form: if so, the other bytes are copied as they stand and the place of the
 * change is reported, else every line is written anew.
 */
#include "words/LineBytes.h"

#include "platform/Cp1251.h"

#include <QVarLengthArray>

#include <array>

namespace {

// Each byte's character folded as a case-insensitive comparison folds it.
const std::array<char16_t, 256> &foldedBytes()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> made {};
        for (int byte = 0; byte < 256; ++byte)
            made[static_cast<size_t>(byte)]
                = QChar(Cp1251::table()[static_cast<size_t>(byte)]).toCaseFolded().unicode();
        return made;
    }();
    return table;
}

} // namespace

LineBytes::LineBytes(QByteArray bytes)
    : m_bytes(std::move(bytes))
{
    const qsizetype nul = m_bytes.indexOf('\0');
    m_textSize = nul >= 0 ? nul : m_bytes.size();
}

// An empty file counts as canonical. A CR is stepped over together with its LF, so an LF met by
// the loop itself is a lone one.
bool LineBytes::isCanonical() const
{
    if (hasNul())
        return false;
    const char *data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] == '\n')
            return false;
        if (data[i] == '\r') {
            if (i + 1 == size || data[i + 1] != '\n')
                return false;
            ++i;
        }
    }
    return size == 0 || data[size - 1] == '\n';
}

// In "a\r\nb" the first line has start 0, length 1 and next 3, the second start 3 and next 4. A
// line end at the very end of the text opens no further empty line.
std::optional<LineBytes::Line> LineBytes::lineAt(qsizetype start, qsizetype index) const
{
    if (start >= m_textSize)
        return std::nullopt;
    const char *data = m_bytes.constData();
    qsizetype end = start;
    while (end < m_textSize && data[end] != '\r' && data[end] != '\n')
        ++end;
    qsizetype next = end;
    if (next < m_textSize) {
        ++next;
        if (data[end] == '\r' && next < m_textSize && data[next] == '\n')
            ++next;
    }
    return Line { index, start, end - start, next };
}

std::optional<LineBytes::Line> LineBytes::find(QStringView text, qsizetype from) const
{
    // Every byte decodes to one character, so only a line of the text's length can be equal to it.
    QVarLengthArray<char16_t, 64> folded;
    for (const QChar c : text)
        folded.append(c.toCaseFolded().unicode());
    const std::array<char16_t, 256> &fold = foldedBytes();
    const auto *data = reinterpret_cast<const unsigned char *>(m_bytes.constData());
    for (std::optional<Line> line = firstLine(); line; line = lineAfter(*line)) {
        // Lines before `from` are still walked, since a line's start is known only from the one
        // before it.
        if (line->index < from || line->length != text.size())
            continue;
        const unsigned char *bytes = data + line->start;
        qsizetype i = 0;
        while (i < line->length && fold[bytes[i]] == folded[i])
            ++i;
        if (i == line->length)
            return line;
    }
    return std::nullopt;
}

QByteArray LineBytes::rewritten(qsizetype left) const
{
    QByteArray bytes;
    // A lone CR or LF grows by one byte when rewritten; the eighth covers that for lines averaging
    // eight bytes or more, and shorter ones only cost a reallocation.
    bytes.reserve(m_textSize + m_textSize / 8 + 2);
    for (std::optional<Line> line = firstLine(); line; line = lineAfter(*line)) {
        if (line->index == left)
            continue;
        bytes += bytesOf(*line);
        bytes += "\r\n";
    }
    return bytes;
}

LineFileEdit LineBytes::appending(QStringView line) const
{
    const QByteArray added = Cp1251::encode(line) + "\r\n";
    LineFileEdit edit;
    edit.kind = LineFileEdit::Kind::Appended;
    edit.before = m_bytes;
    if (isCanonical()) {
        edit.after = m_bytes + added;
        edit.at = m_bytes.size();
        edit.size = added.size();
    } else {
        // `at` stays -1, as earlier line ends may have changed length.
        edit.after = rewritten(-1) + added;
    }
    return edit;
}

// The line must come from these same bytes: its offsets are used in one branch, its index in the
// other.
LineFileEdit LineBytes::removing(const Line &line) const
{
    LineFileEdit edit;
    edit.kind = LineFileEdit::Kind::Removed;
    edit.before = m_bytes;
    if (isCanonical()) {
        edit.after.reserve(m_bytes.size() - (line.next - line.start));
        edit.after.append(QByteArrayView(m_bytes).first(line.start));
        edit.after.append(QByteArrayView(m_bytes).sliced(line.next));
        edit.at = line.start;
        edit.size = line.next - line.start;
    } else {
        edit.after = rewritten(line.index);
    }
    return edit;
}
