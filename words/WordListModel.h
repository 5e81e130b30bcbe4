#pragma once

#include "words/LineBytes.h"
#include "words/WordLine.h"

#include <QAbstractListModel>
#include <QByteArray>

#include <vector>

// The editor's word list: the words of one class of a base, or the lines of the unused-words list,
// in file order. It holds the file's bytes and where each shown word starts, and decodes a word
// only when a view asks for it, so that a list of a million words costs eight bytes a row besides
// the file and a view with uniform rows shows it at once. A change of one line made by a command
// moves one row.
class WordListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Which lines are shown: every line, or every line after the first (a base's display name),
    // that begins with the code; the code is cut off.
    struct Filter
    {
        bool fromSecondLine = false;
        QByteArray code;

        static Filter ofClass(WordClass wordClass);
        static Filter allLines() { return {}; }
        bool operator==(const Filter &other) const = default;
    };

    explicit WordListModel(QObject *parent = nullptr);

    // Shows the lines of a file's bytes (the text ending at a NUL). A list already showing the same
    // bytes the same way stays as it is.
    void show(const QByteArray &bytes, const Filter &filter);
    void clear();
    // Follows a change that a command made to the file shown: row by row when the list showed the
    // file as the command read it, afresh from the file as written otherwise.
    void follow(const LineFileEdit &edit, const Filter &filter);

    QString word(qsizetype row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void reset(const QByteArray &bytes, const Filter &filter);
    void followAppended(const LineFileEdit &edit);
    void followRemoved(const LineFileEdit &edit);

    LineBytes m_file;
    Filter m_filter;
    // Where each shown word starts in the bytes.
    std::vector<qsizetype> m_starts;
};
