/*
 * Boxes ask record() first; when it returns false, because test mode is off, a real modal window
 * opens and blocks the caller. In test mode record() notes the caption and text, and question()
 * and inputBox() draw on the answers queued beforehand. execModal() does the same for whole
 * dialogs, with queued handlers in place of the user. This state sits in the one TestSeam behind
 * seam(), so a test calls setTestMode() first and queues afterwards.
 */
#include "platform/gui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace {

struct TestSeam
{
    bool active = false;
    QList<QVariant> answers;
    QList<std::function<void(QDialog *)>> dialogHandlers;
    QList<Dialogs::Shown> shown;
};

TestSeam &seam()
{
    static TestSeam instance;
    return instance;
}

bool record(Dialogs::Kind kind, const QString &caption, const QString &text)
{
    if (!seam().active)
        return false;
    seam().shown.append({ kind, caption, text });
    return true;
}

// Answers leave in the order they were queued; an empty queue gives an invalid QVariant, which
// question() turns into No and inputBox() into its default text.
QVariant takeAnswer()
{
    return seam().answers.isEmpty() ? QVariant() : seam().answers.takeFirst();
}

QMessageBox::Icon toQtIcon(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::None:
        return QMessageBox::NoIcon;
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

void showBox(QWidget *parent, const QString &text, const QString &caption, Dialogs::Icon icon,
    QMessageBox::StandardButton button)
{
    QMessageBox box(toQtIcon(icon), caption, Dialogs::displayedText(text), button, parent);
    box.exec();
}

} // namespace

QString Dialogs::displayedText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            shown += c;
            continue;
        }
        // CR LF and LF CR are one break each, as any other CR or LF is.
        if (i + 1 < text.size() && (text[i + 1] == u'\r' || text[i + 1] == u'\n') && text[i + 1] != c)
            ++i;
        shown += u'\n';
    }
    return shown;
}

QString Dialogs::programTitle()
{
    const QString fileName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // MYTOOL.new.exe gives MYTOOL here and Mytool below; a name that starts with a dot gives an
    // empty title.
    const QString base = fileName.section(u'.', 0, 0);
    if (base.isEmpty())
        return base;
    return base.left(1) + base.mid(1).toLower();
}

void Dialogs::notice(QWidget *parent, const QString &text)
{
    if (!record(Kind::Notice, programTitle(), text))
        showBox(parent, text, programTitle(), Icon::None, QMessageBox::Ok);
}

void Dialogs::errorBox(QWidget *parent, const QString &text)
{
    if (!record(Kind::Error, programTitle(), text))
        showBox(parent, text, programTitle(), Icon::Error, QMessageBox::Ok);
}

void Dialogs::errorDialog(QWidget *parent, const QString &text)
{
    const QString caption = QStringLiteral("Error");
    if (!record(Kind::ErrorDialog, caption, text))
        showBox(parent, text, caption, Icon::Error, QMessageBox::Cancel);
}

void Dialogs::messageBox(QWidget *parent, const QString &text, const QString &caption, Icon icon)
{
    if (!record(Kind::MessageBox, caption, text))
        showBox(parent, text, caption, icon, QMessageBox::Ok);
}

bool Dialogs::question(QWidget *parent, const QString &caption, const QString &text)
{
    if (record(Kind::Question, caption, text))
        return takeAnswer().toBool();
    QMessageBox box(QMessageBox::NoIcon, caption, displayedText(text), QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

QString Dialogs::inputBox(QWidget *parent, const QString &caption, const QString &prompt, const QString &defaultText)
{
    if (record(Kind::Input, caption, prompt)) {
        const QVariant answer = takeAnswer();
        // A queued empty string is a valid answer and is returned as it is, not replaced by the
        // default.
        return answer.isValid() ? answer.toString() : defaultText;
    }
    bool ok = false;
    const QString text
        = QInputDialog::getText(parent, caption, displayedText(prompt), QLineEdit::Normal, defaultText, &ok);
    return ok ? text : defaultText;
}

int Dialogs::execModal(QDialog *dialog)
{
    if (!seam().active)
        return dialog->exec();
    bool finished = false;
    int result = QDialog::Rejected;
    // Notes whether the handler ended the dialog through accept(), reject() or done(), and with
    // which code.
    const QMetaObject::Connection watch
        = QObject::connect(dialog, &QDialog::finished, dialog, [&finished, &result](int code) {
              finished = true;
              result = code;
          });
    // Taken off the queue before it runs, so a dialog opened inside the handler gets the next
    // handler.
    if (!seam().dialogHandlers.isEmpty())
        seam().dialogHandlers.takeFirst()(dialog);
    if (!finished)
        dialog->reject();
    // The lambda refers to locals of this call, and the dialog may outlive it and finish again.
    QObject::disconnect(watch);
    return result;
}

void Dialogs::queueDialogHandler(const std::function<void(QDialog *)> &handler)
{
    seam().dialogHandlers.append(handler);
}

void Dialogs::setTestMode(bool on)
{
    // Switching in either direction drops queued answers, handlers and records, so nothing carries
    // over between tests.
    seam() = TestSeam();
    seam().active = on;
}

void Dialogs::queueAnswer(const QVariant &answer)
{
    seam().answers.append(answer);
}

QList<Dialogs::Shown> Dialogs::takeShown()
{
    return std::exchange(seam().shown, {});
}
