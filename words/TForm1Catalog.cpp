// The main window's catalogue of word bases: the check list of display names on the generator area.

#include "app/TForm1.h"
#include "words/BaseFiles.h"

#include <QListWidget>
#include <QScopeGuard>

// Rebuilds the list from the base files with every entry checked, so earlier check marks are lost.
// A file that gives no display name is left out. The guard turns painting back on even when
// reading a base throws.
void TForm1::UpdateListBD()
{
    CheckListBox1->setUpdatesEnabled(false);
    const auto resumePainting = qScopeGuard([this] { CheckListBox1->setUpdatesEnabled(true); });
    CheckListBox1->clear();
    for (const QString &path : BaseFiles::list()) {
        if (const std::optional<QString> name = BaseFiles::displayName(path))
            addCatalogEntry(*name, true);
    }
}

QString TForm1::GetFileNamebyname(const QString &name) const
{
    return BaseFiles::findByDisplayName(name);
}

void TForm1::addCatalogEntry(const QString &name, bool checked)
{
    // Constructed with the list as parent, the item appends itself and belongs to the list.
    auto *item = new QListWidgetItem(name, CheckListBox1);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Names come in list order: of three rows with the second unchecked, the first and third are
// returned.
QStringList TForm1::checkedBases() const
{
    QStringList names;
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        const QListWidgetItem *item = CheckListBox1->item(i);
        if (item->checkState() == Qt::Checked)
            names.append(item->text());
    }
    return names;
}
