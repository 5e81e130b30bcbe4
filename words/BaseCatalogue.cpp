/*
 * Turns the display names of the base files into checkable rows of a Qt model. A rebuild lets
 * BaseDirectory decide which files to read, then replaces the rows with what it reports. Between
 * rebuilds, checking, appending and removing change the rows in memory and leave the files alone,
 * and each such change is announced through the model's signals.
 */
#include "words/BaseCatalogue.h"

#include "words/BaseFiles.h"
#include "words/LineFile.h"

BaseCatalogue::BaseCatalogue(QObject *parent)
    : BaseCatalogue(BaseDirectory::defaultSettle, parent)
{ }

BaseCatalogue::BaseCatalogue(std::chrono::nanoseconds settle, QObject *parent)
    : QAbstractListModel(parent)
    , m_directory(settle)
{ }

void BaseCatalogue::UpdateListBD(const BaseFiles::Examined &examined)
{
    m_directory.refresh(examined);
    const BaseNamesRead reading = m_directory.reading();
    QList<Entry> entries;
    for (const LineFile::FirstLine &name : reading.names) {
        // A file that gave no display name gets no row, so a row is not a position in the reading:
        // for A, none, B the row of B is 1.
        if (name.line)
            entries.append({ *name.line, true });
    }
    beginResetModel();
    m_entries = std::move(entries);
    ++m_rebuilds;
    endResetModel();
}

QString BaseCatalogue::GetFileNamebyname(const QString &name) const
{
    return BaseFiles::findByDisplayName(name);
}

void BaseCatalogue::setChecked(qsizetype row, bool checked)
{
    // Setting the mark a row already has emits nothing, so a listener that answers dataChanged by
    // setting the same mark does not loop.
    if (m_entries.at(row).checked == checked)
        return;
    m_entries[row].checked = checked;
    const QModelIndex changed = index(int(row));
    emit dataChanged(changed, changed, { Qt::CheckStateRole });
}

QStringList BaseCatalogue::names() const
{
    QStringList result;
    result.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        result.append(entry.name);
    return result;
}

QStringList BaseCatalogue::checkedNames() const
{
    QStringList result;
    for (const Entry &entry : m_entries) {
        if (entry.checked)
            result.append(entry.name);
    }
    return result;
}

void BaseCatalogue::append(const QString &name, bool checked)
{
    // The new row is the size before the append: with 3 entries, first and last are both 3.
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append({ name, checked });
    endInsertRows();
}

void BaseCatalogue::removeAt(qsizetype row)
{
    beginRemoveRows({}, int(row), int(row));
    m_entries.removeAt(row);
    endRemoveRows();
}

int BaseCatalogue::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant BaseCatalogue::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return entry.name;
    case Qt::CheckStateRole:
        return entry.checked ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool BaseCatalogue::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // A partially checked value counts as unchecked, and the answer is true even when the mark
    // stays as it was.
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags BaseCatalogue::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}
