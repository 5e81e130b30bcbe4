#pragma once

#include "platform/InstallSettings.h"
#include "platform/SettingsStore.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// The profile dialog: the user's name, sex, city, age, contact details and where the program came
// from, stored under the profile key. Whoever shows it creates a new instance owned by the main
// window and shows it modally (execute()); it destroys itself when it closes, and the stored profile
// is its only outcome.
class TForm2 : public QDialog
{
    Q_OBJECT

public:
    // The profile is kept in the store given; the sites of "where the program came from" are the
    // installation's, read from the same store.
    TForm2(QWidget *owner, SettingsStore store);
    ~TForm2() override;

    // Creates the dialog owned by the window, shows it modally and returns when it has closed.
    static void execute(QWidget *owner, const SettingsStore &store);

    static const QString profileKey;

    // Handlers.
    void FormCreate();
    void Edit1Change();
    void MaskEdit1Enter();
    void Button1Click();
    void Button2Click();
    void FormClose();

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    // The age field after a change that left its first digit empty cannot be left.
    bool ageAcceptable() const;
    void rejectAge();

    SettingsStore m_store;
    InstallSettings m_installation;

    QPlainTextEdit *Memo1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *MaskEdit1 = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLabel *Label4 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
};
