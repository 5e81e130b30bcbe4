#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QDialog;
class QWidget;

// Every message box and input dialog of the program goes through here, so that tests can answer
// them in advance instead of blocking on a modal window.
class Dialogs
{
public:
    enum class Kind { Notice, Error, ErrorDialog, MessageBox, Question, Input };
    enum class Icon { None, Information, Warning, Error };

    struct Shown
    {
        Kind kind;
        QString caption;
        QString text;
    };

    // The program's title: the program file's name up to its first dot, every letter after the
    // first in lower case.
    static QString programTitle();

    // A message text as the boxes show it: each line break, whether written CR LF, LF CR (as
    // several of the program's messages write it), CR or LF, as one LF. The texts themselves, and
    // what test mode records, stay as given.
    static QString displayedText(const QString &text);

    // A notice: the text, an OK button, the program's title as caption.
    static void notice(QWidget *parent, const QString &text);
    // The report of an error that ended a handler: the error's text, the program's title, error icon.
    static void errorBox(QWidget *parent, const QString &text);
    // A message dialog of the error kind: caption "Error", error icon, one button "Cancel".
    static void errorDialog(QWidget *parent, const QString &text);
    // A message box with its own caption and icon and an OK button.
    static void messageBox(QWidget *parent, const QString &text, const QString &caption, Icon icon);
    // A question with the buttons Yes and No; true for Yes.
    static bool question(QWidget *parent, const QString &caption, const QString &text);
    // A text-input dialog; Cancel gives back the default text.
    static QString inputBox(QWidget *parent, const QString &caption, const QString &prompt, const QString &defaultText);

    // Shows a dialog of the program's own modally and gives its result.
    static int execModal(QDialog *dialog);

    // Test seam: with test mode on, nothing is shown; every box is recorded, and questions and
    // input dialogs take the queued answers (a bool for a question, a string for an input, an
    // invalid QVariant for Cancel). Without a queued answer a question is answered No and an
    // input dialog is cancelled. A modal dialog is handed to the next queued handler, which may
    // fill it in and accept it; a dialog still open afterwards is rejected.
    static void setTestMode(bool on);
    static void queueAnswer(const QVariant &answer);
    static void queueDialogHandler(const std::function<void(QDialog *)> &handler);
    static QList<Shown> takeShown();
};
