#pragma once

// Form4, the base selection dialog "Список баз данных": the downloaded bases CheckListBox1 with a
// three-way mark each, "Да будет так" Button1, "Отмена" Button2 and "Сохранить на будущее..."
// FlatCheckBox1.

#include "sync/SyncExchange.h"

#include <QDialog>

class QCheckBox;
class QListWidget;
class QPushButton;

class TForm4 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm4(QWidget *owner = nullptr);

    // Shows the entries (after clearing the last ones) and lets the user mark them; the entries
    // take the marks on OK. False for Cancel or the close box.
    bool choose(QList<SyncExchange::BaseEntry> &entries);

    // The entries as they stand.
    QList<SyncExchange::BaseEntry> entries() const;
    void setEntries(const QList<SyncExchange::BaseEntry> &entries);

private:
    void createControls();

    QListWidget *CheckListBox1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QCheckBox *FlatCheckBox1 = nullptr;
};
