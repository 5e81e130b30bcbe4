#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A change that a command made to one line of a line file, for the views of the file to follow.
struct LineFileEdit
{
    enum class Kind { Unchanged, Appended, Removed };

    Kind kind = Kind::Unchanged;
    // The file's bytes as the command read them, and as it wrote them: the same when it wrote nothing.
    QByteArray before;
    QByteArray after;
    // When `after` is `before` with the bytes of one line, its line end included, put in or cut out
    // at `at`: where, and how many. -1 when the file was written in another form (its line ends made
    // CR LF), so that the rest of it no longer stands where it stood.
    qsizetype at = -1;
    qsizetype size = 0;
};

// The bytes of a line file as they stand, looked at line by line without decoding the file, so that
// a command changing one line of a file of millions finds the line and writes the file back once.
// Lines end as LineFile reads them: at CR LF, a lone CR or a lone LF; a NUL ends the text.
class LineBytes
{
public:
    struct Line
    {
        qsizetype index = 0;
        // Where the line's bytes start, how many there are (the line end left out), and where the
        // next line starts.
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype next = 0;
    };

    LineBytes() = default;
    explicit LineBytes(QByteArray bytes);

    const QByteArray &bytes() const { return m_bytes; }
    // Where the text ends: at the first NUL, or at the end of the bytes.
    qsizetype textSize() const { return m_textSize; }
    // Whether a NUL hides the rest of the file from its readers.
    bool hasNul() const { return m_textSize < m_bytes.size(); }
    // Whether the bytes are what writing their lines back gives: every line followed by CR LF, no NUL.
    bool isCanonical() const;

    // The first line, or the line after another; no value past the last line.
    std::optional<Line> firstLine() const { return lineAt(0, 0); }
    std::optional<Line> lineAfter(const Line &line) const { return lineAt(line.next, line.index + 1); }
    QByteArrayView bytesOf(const Line &line) const { return QByteArrayView(m_bytes).sliced(line.start, line.length); }

    // The first line from the index `from` on that equals the text without regard to case, compared as
    // TextCompare::sameText() compares the decoded line.
    std::optional<Line> find(QStringView text, qsizetype from = 0) const;

    // The file written back with the line added at its end, or with one of its lines left out; every
    // line followed by CR LF. The bytes must hold no NUL, and the line only characters of the code page.
    LineFileEdit appending(QStringView line) const;
    LineFileEdit removing(const Line &line) const;

private:
    std::optional<Line> lineAt(qsizetype start, qsizetype index) const;
    // Every line followed by CR LF, but for the line of the index `left` (none when it is -1).
    QByteArray rewritten(qsizetype left) const;

    QByteArray m_bytes;
    qsizetype m_textSize = 0;
};
