#pragma once

// ScrollBox1, the generator area: the name fields Edit1-Edit4, the sex FlatRadioButton1/2, the
// birth-date switch FlatCheckBox1 with DateTimePicker1, the catalogue view CheckListBox1, the button
// FlatButton3, the totals Label13 and the result panel Panel1 (FlatMemo1, Label12, FlatButton1,
// FlatButton2): building an insult, the counters and the name completion. Ctrl+Enter generates
// while the area is shown.

#include "generator/CurseBuilder.h"
#include "generator/WordPoolCache.h"

#include <QHash>
#include <QScrollArea>
#include <QString>

class BaseCatalogue;
class SettingsStore;
class DatePicker;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class RectShape;

class GeneratorArea : public QScrollArea
{
    Q_OBJECT

public:
    GeneratorArea(BaseCatalogue *catalogue, const SettingsStore &store, QWidget *parent = nullptr);

    // The insult last shown; empty before the first one.
    QString lastResult() const;
    // Seeds the random generator as a draw does: from the birth date in that mode, else from the clock.
    void reseed() const;

    // Handlers.
    QString FuckGenerate();
    void FlatButton3Click();
    void FlatButton2Click();
    void Edit1Change(QLineEdit *field);
    void Edit1KeyDown(QLineEdit *field, int key);
    void FlatCheckBox1Click();

signals:
    // "Послать на мыло": the letter is to take the insult.
    void mailRequested(const QString &insult);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    PersonNames personNames() const;
    Sex sex() const;
    SeedRule seedRule() const;
    void showResultPanel();
    void showInsult(const QString &insult);

    BaseCatalogue *m_catalogue;
    const SettingsStore &m_store;
    // The words of the checked bases, kept from press to press and read again where a file changed.
    WordPoolCache m_wordPools;
    // The rebuild of the catalogue whose display names the pools have taken.
    quint64 m_namesLearned = 0;
    // Per name field: the last key was Backspace, so the field is not completed.
    QHash<const QLineEdit *, bool> m_completionOff;

    QWidget *m_content = nullptr;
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
    DatePicker *DateTimePicker1 = nullptr;
    RectShape *Shape2 = nullptr;
    QListView *CheckListBox1 = nullptr;
    QPushButton *FlatButton3 = nullptr;
    QFrame *Panel1 = nullptr;
    QPlainTextEdit *FlatMemo1 = nullptr;
    QPushButton *FlatButton1 = nullptr;
    QPushButton *FlatButton2 = nullptr;
};
