#pragma once

#include "CurseBuilder.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QDateTimeEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

// The main window: the frame with its side bar and the four work areas. Its methods are grouped by
// subsystem: the frame and start-up here, the catalogue in words/, the generator area in generator/.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Start-up, run once by the constructor before the window is first shown.
    void FormCreate();

    // The catalogue of word bases.
    void UpdateListBD();
    QString GetFileNamebyname(const QString &name) const;
    // The display names of the checked catalogue entries, in catalogue order.
    QStringList checkedBases() const;

    // The word base editor's current base: a display name.
    QString currentBase() const { return m_currentBase; }

    // The generator.
    QString FuckGenerate();
    void FlatButton3Click();

private:
    void createGeneratorArea();
    void addCatalogEntry(const QString &name, bool checked);
    PersonNames personNames() const;
    Sex sex() const;
    SeedRule seedRule() const;
    void showResultPanel();
    void setCurrentBase(const QString &name);

    // Start-up steps.
    void installDefaultDataFiles();
    void registerCursors();
    void promptForProfile();
    void assignMailAnimation();
    void setUpMailServer();
    void applyStoredSettings();

    QString m_currentBase;

    // The generator area.
    QScrollArea *ScrollBox1 = nullptr;
    QWidget *m_generatorContent = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label12 = nullptr;
    QLabel *Label13 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QRadioButton *FlatRadioButton1 = nullptr;
    QRadioButton *FlatRadioButton2 = nullptr;
    QCheckBox *FlatCheckBox1 = nullptr;
    QDateTimeEdit *DateTimePicker1 = nullptr;
    QFrame *Shape2 = nullptr;
    QListWidget *CheckListBox1 = nullptr;
    QPushButton *FlatButton3 = nullptr;
    QFrame *Panel1 = nullptr;
    QPlainTextEdit *FlatMemo1 = nullptr;
    QPushButton *FlatButton1 = nullptr;
    QPushButton *FlatButton2 = nullptr;
};
