#pragma once

#include "words/BaseDirectory.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

// The catalogue of word bases: the display names of the base files with a check mark each. The
// generator draws words from the checked bases, the editor lists them as its bases, and the
// synchronisation rebuilds the catalogue after it has written bases. One catalogue is shared by
// all of them; every view of it follows the model's signals.
//
// A rebuild lists the bases in file name order and checks every entry; the check marks live only
// here and are lost at the next rebuild. Two base files with the same display name give two entries
// of the same text. A rebuild reads the display name of a file that is new or has changed since the
// last rebuild read it (see BaseDirectory); the others are known.
class BaseCatalogue : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit BaseCatalogue(QObject *parent = nullptr);
    // A stamp taken less than `settle` after the file's last change does not spare a later rebuild
    // the reading of its name.
    explicit BaseCatalogue(std::chrono::nanoseconds settle, QObject *parent = nullptr);

    // Rebuilds the catalogue from the base files of "BD/" (as just examined elsewhere, when
    // `examined` is of this program folder: see BaseDirectory::refresh()).
    void UpdateListBD(const BaseFiles::Examined &examined = {});
    // What the last rebuild read: every base file listed, with its display name and its stamp; and
    // how many rebuilds there have been, so that a reader takes each one once.
    BaseNamesRead lastReading() const { return m_directory.reading(); }
    quint64 rebuilds() const { return m_rebuilds; }
    // How many display names the rebuilds have read from the files.
    qsizetype namesRead() const { return m_directory.namesRead(); }
    // The full path of the first base file whose display name equals the name exactly, or an empty
    // text; read from the files as they are now.
    QString GetFileNamebyname(const QString &name) const;

    qsizetype count() const { return m_entries.size(); }
    QString name(qsizetype row) const { return m_entries.at(row).name; }
    bool isChecked(qsizetype row) const { return m_entries.at(row).checked; }
    void setChecked(qsizetype row, bool checked);
    // The display names in catalogue order; those of the checked entries only.
    QStringList names() const;
    QStringList checkedNames() const;

    // Appends an entry, as creating a base does.
    void append(const QString &name, bool checked);
    void removeAt(qsizetype row);

    // QAbstractListModel: the display name and a check box per row.
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Entry
    {
        QString name;
        bool checked = false;
    };

    BaseDirectory m_directory;
    QList<Entry> m_entries;
    quint64 m_rebuilds = 0;
};
