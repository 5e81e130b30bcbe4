// The profile dialog.

#include "app/TForm2.h"

#include "platform/InstallSettings.h"
#include "platform/SettingsKeys.h"
#include "platform/gui/CursorTable.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Handler.h"
#include "platform/gui/KeyboardHabits.h"
#include "platform/gui/Look.h"
#include "platform/gui/Place.h"
#include "platform/gui/ProgramFont.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

const QString TForm2::profileKey = SettingsKeys::profile();

namespace {

namespace Profile = Settings::Profile;

// These are the stored values, compared in FormCreate() and written in Button1Click(). They differ
// from the button captions ("Мужской пол" is stored as "Мужской"), and changing one would leave
// the choice in existing profiles unrecognised.
const QString male = u"Мужской"_s;
const QString female = u"Женский"_s;
const QString unknownSex = u"Неизвестно"_s;

// The name the system knows its user by: the full name of the account, else its login name.
QString accountOwner()
{
    // The record belongs to the C library and may be overwritten by the next lookup, so its texts
    // are copied into QStrings here and nothing is freed.
    const passwd *account = getpwuid(getuid());
    if (!account)
        return {};
    // The field is a comma-separated list with the full name first: "User One,Room 5,," gives
    // "User One", while ",,," gives an empty text and leads to the login name.
    const QString fullName = QString::fromLocal8Bit(account->pw_gecos ? account->pw_gecos : "").section(u',', 0, 0);
    if (!fullName.isEmpty())
        return fullName;
    return QString::fromLocal8Bit(account->pw_name ? account->pw_name : "");
}

// Switching windows, opening a popup such as a context menu, or going to a menu bar takes the
// focus only for a while. The user is not done with the field then, and a half-typed age must not
// be reported.
bool leavesTheField(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason;
}

} // namespace

// m_installation is built from the member m_store, because the parameter has been moved from by
// then; m_store must therefore be declared first.
TForm2::TForm2(QWidget *owner, SettingsStore store)
    : QDialog(owner)
    , m_store(std::move(store))
    , m_installation(m_store)
{
    setObjectName(u"Form2"_s);
    setFont(programFont());
    setWindowTitle(u"Вас приветствует программа \"Grumbex\"!"_s);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The controls sit at fixed coordinates without a layout, and createControls() takes size() as
    // its reference, so the size is set before it runs.
    setFixedSize(418, 353);
    setAutoFillBackground(true);
    // The window takes the background colour of text fields, so the frameless Memo1 blends into
    // it.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Base));
    setPalette(colours);
    KeyboardHabits::install(this);
    Look::centreOnScreen(this);

    createControls();
    CursorTable &cursors = CursorTable::instance();
    cursors.applyCursor(this, 3);
    for (QWidget *label : std::initializer_list<QWidget *> { Label1, Label2, Label3, Label4, Label5 })
        cursors.applyCursor(label, 3);
    for (QWidget *button : std::initializer_list<QWidget *> { RadioButton1, RadioButton2, Button1, Button2 })
        cursors.applyCursor(button, 2);
    // Runs last because it fills the controls and relies on the connections made in
    // createControls(): setting a stored name and city is what enables Button1.
    runHandler(this, [this] { FormCreate(); });
}

TForm2::~TForm2()
{
    // The field is deleted later, by the base classes; from here on its focus events no longer
    // reach this object.
    MaskEdit1->removeEventFilter(this);
}

void TForm2::execute(QWidget *owner, const SettingsStore &store)
{
    // Nothing is deleted here, since done() makes the dialog delete itself on closing. Callers
    // learn whether a profile was saved by looking for its key in the store.
    auto *dialog = new TForm2(owner, store);
    Dialogs::execModal(dialog);
}

void TForm2::createControls()
{
    const Placer at(this, size());
    Memo1 = at.put(new QPlainTextEdit(this), u"Memo1"_s, { 8, 8, 401, 97 }, 0, u"Приветствие"_s);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The dialog's edge is margin enough, and the text needs no scroll bars: each of the six lines
    // then fits the memo's width whole, so that none breaks off a last word, and all six are in sight.
    Memo1->document()->setDocumentMargin(1);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(QStringList {
        u"Для использования программы вы должны ввести некоторые данные о себе. "_s,
        u"Когда вы будете обновлять программу через интернет, эти данные "_s,
        u"автоматически будут посланы на сервер. Это не спам. Это нужно только для "_s,
        u"того, что-бы автор программы (Игнат Брынзов) имел представление о "_s,
        u"количестве людей, которые пользуються этой программой. Эти данные "_s,
        u"остануться только при авторе."_s,
    }
                            .join(u'\n'));

    Label1 = at.put(new QLabel(u"Ваше имя:"_s, this), u"Label1"_s, { 11, 115, 0, 0 });
    Edit1 = at.put(new QLineEdit(this), u"Edit1"_s, { 72, 112, 337, 21 }, 0, u"Ваше имя"_s);
    RadioButton1 = at.put(new QRadioButton(u"Мужской пол"_s, this), u"RadioButton1"_s, { 8, 136, 0, 0 });
    RadioButton2 = at.put(new QRadioButton(u"Женский пол"_s, this), u"RadioButton2"_s, { 8, 152, 0, 0 });
    Label2 = at.put(new QLabel(u"Город (если не Россия, то и страна):"_s, this), u"Label2"_s, { 8, 168, 0, 0 });
    Edit2 = at.put(new QLineEdit(this), u"Edit2"_s, { 8, 184, 401, 21 }, 0, u"Город"_s);
    Label3 = at.put(new QLabel(u"Возраст:"_s, this), u"Label3"_s, { 11, 211, 0, 0 });
    MaskEdit1 = at.put(new QLineEdit(this), u"MaskEdit1"_s, { 64, 208, 345, 21 }, 0, u"Возраст"_s);
    // A required digit, an optional digit, the fixed text; an empty position shows as a blank.
    MaskEdit1->setInputMask(u"90 лет; "_s);
    // setText() also clears the field's modified flag, on which ageAcceptable() depends: this
    // starting value passes until the user edits it.
    MaskEdit1->setText(u"00 лет"_s);
    MaskEdit1->installEventFilter(this);
    Label5 = at.put(new QLabel(u"Контактная информация (ваш e-mail и/или www и/или ICQ и/или Odigo и/или т.п."_s, this),
        u"Label5"_s, { 8, 232, 0, 0 });
    Edit3 = at.put(new QLineEdit(this), u"Edit3"_s, { 8, 248, 401, 21 }, 0, u"Контактная информация"_s);
    Label4 = at.put(new QLabel(u"Где вы взяли эту программу:"_s, this), u"Label4"_s, { 8, 272, 0, 0 });
    ComboBox1 = at.put(new QComboBox(this), u"ComboBox1"_s, { 8, 288, 401, 21 }, 0, u"Где вы взяли эту программу"_s);
    ComboBox1->setEditable(true);
    // What the user types stays as typed: no completion, and no new list entries.
    ComboBox1->setCompleter(nullptr);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems({
        u"Зашел на "_s + m_installation.authorSite(),
        u"Нашел на "_s + m_installation.downloadSite1(),
        u"Нашел на "_s + m_installation.downloadSite2(),
        u"Был на "_s + m_installation.freewareSite(),
        u"Нашел на "_s + m_installation.downloadSite3(),
        u"Был на диске от журнала \"Компьютер пресс\""_s,
        u"Мне переписал на дискетте сам автор"_s,
        u"Я получил программу по E-mail от автора"_s,
        u"Переписал у друга."_s,
        u"Блин! Что за гавно! Не собираюсь я рассказывать. Секрет фирмы!"_s,
        u"другое..."_s,
    });
    // Adding entries to an empty box selects the first one; -1 takes that back, so the text stays
    // empty until the user picks or types something.
    ComboBox1->setCurrentIndex(-1);

    Button1 = at.put(new QPushButton(u"Сохранить и забыть"_s, this), u"Button1"_s, { 8, 320, 177, 25 });
    // textChanged comes only with a change, so the state for two empty fields is set by hand.
    Button1->setEnabled(false);
    Button2 = at.put(new QPushButton(u"Да я попозже заполню..."_s, this), u"Button2"_s, { 216, 320, 195, 25 });
    // Enter in a field does not press a button.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);

    // Either field can complete or break the pair, so both lead to the same check. Texts set by
    // FormCreate() trigger it as well.
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connectHandler(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connectHandler(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
}

void TForm2::FormCreate()
{
    if (const std::optional<SettingsKey> key = m_store.openKey(profileKey, false)) {
        Edit1->setText(key->read(Profile::userName));
        const QString sex = key->read(Profile::sex);
        // Another value, such as "Неизвестно", leaves both buttons unchecked, and saving then
        // writes "Неизвестно" again.
        if (sex == male)
            RadioButton1->setChecked(true);
        else if (sex == female)
            RadioButton2->setChecked(true);
        Edit2->setText(key->read(Profile::city));
        // The stored text includes the fixed part and goes back through the input mask: "25 лет"
        // puts 2 and 5 into the two digit positions.
        MaskEdit1->setText(key->read(Profile::age));
        Edit3->setText(key->read(Profile::call));
        // Set as text rather than by choosing an entry, so a source that the user typed comes back
        // too.
        ComboBox1->setEditText(key->read(Profile::source));
    } else {
        // For a first profile only the name is suggested. The city stays empty, which keeps
        // Button1 disabled until the user enters one.
        Edit1->setText(accountOwner());
    }
}

void TForm2::Edit1Change()
{
    // Name and city are the two required fields. The age is checked on saving, and the contact and
    // source may stay empty.
    Button1->setEnabled(!Edit1->text().isEmpty() && !Edit2->text().isEmpty());
}

void TForm2::MaskEdit1Enter()
{
    // With everything selected, the first digit typed replaces the old age instead of landing in
    // the middle of the mask.
    MaskEdit1->selectAll();
}

void TForm2::Button1Click()
{
    // Checked before the store is touched: with a bad age nothing is written and the dialog stays
    // open for a correction.
    if (!ageAcceptable()) {
        rejectAge();
        return;
    }
    // The key and its seven values are one change: a profile is stored whole or not at all.
    SettingsChange change(m_store);
    if (std::optional<SettingsKey> key = change.openKey(profileKey, true)) {
        key->write(Profile::userName, Edit1->text());
        // With neither button checked the value is "Неизвестно", not an empty text.
        key->write(Profile::sex, RadioButton1->isChecked() ? male : RadioButton2->isChecked() ? female : unknownSex);
        // Name and city cannot be empty here, because Button1 is enabled only while both have
        // text.
        key->write(Profile::city, Edit2->text());
        // As shown: an empty digit position is a blank, and the fixed text is part of the value.
        key->write(Profile::age, MaskEdit1->displayText());
        key->write(Profile::call, Edit3->text());
        key->write(Profile::source, ComboBox1->currentText());
        // Reset on each save, also when an existing profile is edited.
        key->write(Profile::sent, false);
        change.commit();
    }
    accept();
}

void TForm2::Button2Click()
{
    // Leaves the store untouched; an earlier profile keeps its values.
    reject();
}

void TForm2::FormClose()
{
    // Set only now, at closing, so the object lives as long as the dialog is in use.
    setAttribute(Qt::WA_DeleteOnClose);
}

void TForm2::done(int result)
{
    // accept(), reject(), Esc and the title bar's close button all end in done(), which makes this
    // the one place to prepare the deletion. It has to come before QDialog::done(), which acts on
    // the attribute.
    FormClose();
    QDialog::done(result);
}

bool TForm2::ageAcceptable() const
{
    // An untouched value passes even if it does not fit the mask, so an odd stored age does not
    // block the dialog. Once edited, the first position needs a digit: "5  лет" is accepted, a
    // blank followed by 5 is not.
    return !MaskEdit1->isModified() || MaskEdit1->hasAcceptableInput();
}

void TForm2::rejectAge()
{
    QApplication::beep();
    Dialogs::errorBox(this, u"Неверно введен возраст: первая цифра обязательна. Введите возраст цифрами."_s);
    // Moving the focus back brings a FocusIn event, and eventFilter() then selects the whole entry
    // for retyping.
    MaskEdit1->setFocus(Qt::OtherFocusReason);
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    // The second branch asks for a visible dialog, so focus lost while it is hidden brings no
    // error box.
    if (watched == MaskEdit1 && event->type() == QEvent::FocusIn) {
        // After the field's own handling, which places the cursor.
        QTimer::singleShot(0, this, [this] { MaskEdit1Enter(); });
    } else if (watched == MaskEdit1 && event->type() == QEvent::FocusOut && isVisible()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A click on a button is left to the button: saving checks the age itself, so the report comes
        // once and nothing invalid is stored; leaving without saving needs no valid age.
        const QWidget *next = QApplication::focusWidget();
        // Only a mouse click is exempt. Moving onto a button with Tab carries another focus
        // reason, and the age is checked at once.
        const bool toButton = reason == Qt::MouseFocusReason && (next == Button1 || next == Button2);
        if (leavesTheField(reason) && !toButton && !ageAcceptable())
            rejectAge();
    }
    // The field's focus events are only observed here and passed on, so the field still handles
    // them itself.
    return QDialog::eventFilter(watched, event);
}
