/*
 * Runs a modal check list over a caller's list of bases. choose() loads the entries into the list
 * widget, runs the dialog and, if it was accepted, replaces the caller's list with what the widget
 * then holds. Between those two points the marks live in the list items alone, so setEntries() and
 * entries() translate between SyncExchange::Choice and Qt::CheckState on the way in and out. The
 * constructor creates the controls, so the pointers that these methods use are set before a caller
 * can reach them.
 */
#include "sync/gui/TForm4.h"

#include "platform/gui/CursorTable.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/KeyboardHabits.h"
#include "platform/gui/Look.h"
#include "platform/gui/Place.h"
#include "platform/gui/ProgramFont.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QSize designedSize { 297, 305 };

// Unchecked leaves the switch for the last return, which also answers for a value outside the
// enumeration.
Qt::CheckState checkState(SyncExchange::Choice choice)
{
    switch (choice) {
    case SyncExchange::Choice::Checked:
        return Qt::Checked;
    case SyncExchange::Choice::Grayed:
        return Qt::PartiallyChecked;
    case SyncExchange::Choice::Unchecked:
        break;
    }
    return Qt::Unchecked;
}

SyncExchange::Choice choice(Qt::CheckState state)
{
    switch (state) {
    case Qt::Checked:
        return SyncExchange::Choice::Checked;
    case Qt::PartiallyChecked:
        return SyncExchange::Choice::Grayed;
    case Qt::Unchecked:
        break;
    }
    return SyncExchange::Choice::Unchecked;
}

} // namespace

TForm4::TForm4(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(u"Form4"_s);
    setFont(programFont());
    setWindowTitle(u"Список баз данных"_s);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(designedSize);
    Look::usePalette(this);
    KeyboardHabits::install(this);
    Look::centreOnScreen(this);
    // Has to come before the cursor loop, which dereferences CheckListBox1; the control pointers
    // are null until this call.
    createControls();

    // Cursor 1 over the dialog, cursor 2 over the list, the buttons and the check box.
    CursorTable &cursors = CursorTable::instance();
    cursors.applyCursor(this, 1);
    for (QWidget *clickable :
        std::initializer_list<QWidget *> { CheckListBox1, CheckListBox1->viewport(), Button1, Button2, FlatCheckBox1 })
        cursors.applyCursor(clickable, 2);
}

void TForm4::createControls()
{
    const Placer at(this, designedSize);
    CheckListBox1
        = at.put(new QListWidget(this), u"CheckListBox1"_s, { 8, 8, 281, 233 }, 0, u"Базы данных с сервера"_s);
    FlatCheckBox1 = at.put(new QCheckBox(u"Сохранить на будущее..."_s, this), u"FlatCheckBox1"_s, { 8, 248, 281, 17 });
    Button1 = at.put(new QPushButton(u"Да будет так"_s, this), u"Button1"_s, { 8, 272, 137, 25 });
    Button2 = at.put(new QPushButton(u"Отмена"_s, this), u"Button2"_s, { 152, 272, 137, 25 });
    // A push button in a QDialog is auto-default, so Enter pressed in the list could otherwise
    // click one of the two.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm4::setEntries(const QList<SyncExchange::BaseEntry> &entries)
{
    CheckListBox1->clear();
    for (const SyncExchange::BaseEntry &entry : entries) {
        // Given the list as parent, the item appends itself and belongs to the list, so the
        // clear() of the next call deletes it.
        auto *item = new QListWidgetItem(entry.name, CheckListBox1);
        // Without the user tristate flag a click turns a grayed entry checked and never makes one grayed.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(checkState(entry.choice));
    }
}

QList<SyncExchange::BaseEntry> TForm4::entries() const
{
    QList<SyncExchange::BaseEntry> result;
    for (int row = 0; row < CheckListBox1->count(); ++row) {
        const QListWidgetItem *item = CheckListBox1->item(row);
        result.append({ item->text(), choice(item->checkState()) });
    }
    return result;
}

bool TForm4::choose(QList<SyncExchange::BaseEntry> &entries)
{
    setEntries(entries);
    // Drops an Accepted left by an earlier run of the same dialog.
    setResult(0);
    if (Dialogs::execModal(this) != QDialog::Accepted)
        return false;
    // The parameter hides the method of the same name, hence this->. After a cancel this line is
    // not reached and the caller's list keeps its old marks.
    entries = this->entries();
    return true;
}
