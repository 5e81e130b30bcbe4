// The mail server dialog.

#include "platform/gui/TForm3.h"

#include "platform/gui/CursorTable.h"
#include "platform/gui/KeyboardHabits.h"
#include "platform/gui/Look.h"
#include "platform/gui/Place.h"
#include "platform/gui/ProgramFont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fixed size of the window and the base of the field widths; the positions in createControls()
// are worked out for it.
constexpr QSize designedSize { 289, 357 };

// The encryptions in the order of the box's entries, which is the order of their numbers.
const QStringList encryptionCaptions = { u"Нет"_s, u"STARTTLS"_s, u"TLS с начала соединения"_s };

// An edit field at the left margin of 8, 19 pixels high. It gets a spoken name because its visible
// caption is a separate label.
QLineEdit *edit(
    const Placer &at, const QString &name, const QString &spokenName, int top, int width, const QString &text = {})
{
    auto *field = at.put(new QLineEdit(text, at.area()), name, { 8, top, width, 19 }, 0, spokenName);
    Look::drawFieldBorder(field);
    return field;
}

} // namespace

// The window is set up first, then the controls, which inherit its font and palette. The cursors
// come last because they need the controls to exist.
TForm3::TForm3(const QString &exampleSmtpHost, QWidget *owner)
    : QDialog(owner)
{
    setObjectName(u"Form3"_s);
    setFont(programFont());
    setWindowTitle(u"Настройка сервера почты..."_s);
    // CustomizeWindowHint turns off the default title bar buttons, so only the title and the close
    // button named here are asked for.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Must precede centreOnScreen(), which works from the current size.
    setFixedSize(designedSize);
    Look::usePalette(this);
    KeyboardHabits::install(this);
    Look::centreOnScreen(this);

    createControls(exampleSmtpHost);
    // The box starts unchecked and sends no toggled() for that, so the proxy fields are disabled
    // here by hand.
    FlatCheckBox1Click();

    // Cursor 1 over the dialog, cursor 2 over what reacts to a click; the fields keep their text cursor.
    CursorTable &cursors = CursorTable::instance();
    cursors.applyCursor(this, 1);
    for (QWidget *clickable :
        std::initializer_list<QWidget *> { EncryptionBox, FlatCheckBox1, FlatButton1, FlatButton2 })
        cursors.applyCursor(clickable, 2);
}

// A label's geometry of zero width and height makes the Placer use its natural size at that
// position. No edges are given, since the window cannot be resized.
void TForm3::createControls(const QString &exampleSmtpHost)
{
    const Placer at(this, designedSize);
    // Leaves a margin of 8 on both sides: 289 - 16 = 273.
    const int fieldWidth = designedSize.width() - 16;
    NameLabel = at.put(new QLabel(u"Название соединения:"_s, this), u"NameLabel"_s, { 8, 8, 0, 0 });
    FlatEdit6 = edit(at, u"FlatEdit6"_s, u"Название соединения"_s, 24, fieldWidth);
    ServerLabel = at.put(
        new QLabel(u"SMTP сервер (например: "_s + exampleSmtpHost + u')', this), u"ServerLabel"_s, { 8, 48, 0, 0 });
    FlatEdit1 = edit(at, u"FlatEdit1"_s, u"SMTP сервер"_s, 64, fieldWidth);
    PortLabel = at.put(new QLabel(u"Порт:"_s, this), u"PortLabel"_s, { 8, 88, 0, 0 });
    // 25 is only the starting text. What is typed is not checked here, and portText() returns it
    // as it stands.
    FlatEdit2 = edit(at, u"FlatEdit2"_s, u"Порт"_s, 104, 65, u"25"_s);

    // The encryption beside the port, the login and its password below them.
    EncryptionLabel = at.put(new QLabel(u"Шифрование:"_s, this), u"EncryptionLabel"_s, { 88, 88, 0, 0 });
    EncryptionBox = at.put(new QComboBox(this), u"EncryptionBox"_s, { 88, 103, 193, 21 }, 0, u"Шифрование"_s);
    // Filling an empty box selects its first entry, so encryptionNumber() starts at 0.
    EncryptionBox->addItems(encryptionCaptions);
    // The captions have no hot key; the buddy ties the label to its field for a screen reader.
    EncryptionLabel->setBuddy(EncryptionBox);
    LoginLabel = at.put(new QLabel(u"Логин:"_s, this), u"LoginLabel"_s, { 8, 128, 0, 0 });
    LoginEdit = edit(at, u"LoginEdit"_s, u"Логин"_s, 144, 133);
    PasswordLabel = at.put(new QLabel(u"Пароль:"_s, this), u"PasswordLabel"_s, { 148, 128, 0, 0 });
    // Made without edit(), which can only place a field at the left margin. It ends at 148 + 133 =
    // 281, again 8 from the right side.
    PasswordEdit = at.put(new QLineEdit(this), u"PasswordEdit"_s, { 148, 144, 133, 19 }, 0, u"Пароль"_s);
    PasswordEdit->setEchoMode(QLineEdit::Password);
    Look::drawFieldBorder(PasswordEdit);
    LoginLabel->setBuddy(LoginEdit);
    PasswordLabel->setBuddy(PasswordEdit);

    FlatCheckBox1
        = at.put(new QCheckBox(u"Использовать proxy"_s, this), u"FlatCheckBox1"_s, { 8, 172, fieldWidth, 17 });

    ProxyHostLabel = at.put(new QLabel(u"Proxy Host:"_s, this), u"ProxyHostLabel"_s, { 8, 196, 0, 0 });
    FlatEdit3 = edit(at, u"FlatEdit3"_s, u"Proxy Host"_s, 212, fieldWidth);
    ProxyPortLabel = at.put(new QLabel(u"Proxy Port:"_s, this), u"ProxyPortLabel"_s, { 8, 236, 0, 0 });
    FlatEdit4 = edit(at, u"FlatEdit4"_s, u"Proxy Port"_s, 252, 65, u"23"_s);
    ProxyStringLabel = at.put(new QLabel(u"Proxy String:"_s, this), u"ProxyStringLabel"_s, { 8, 276, 0, 0 });
    // The dialog does not interpret this text; proxyString() returns it as it stands.
    FlatEdit5 = edit(at, u"FlatEdit5"_s, u"Proxy String"_s, 292, fieldWidth, u"%h% %p%"_s);

    FlatButton1 = at.put(new QPushButton(u"Да будет так!"_s, this), u"FlatButton1"_s, { 8, 324, 129, 25 });
    FlatButton2 = at.put(new QPushButton(u"Отмена"_s, this), u"FlatButton2"_s, { 152, 324, 129, 25 });
    // Enter in a field does not press a button.
    FlatButton1->setAutoDefault(false);
    // Buttons in a QDialog are auto-default from the start, so both have to be switched off. Enter
    // still presses a button that has the focus, through KeyboardHabits.
    FlatButton2->setAutoDefault(false);

    // Also when the box is set by program, so that the fields always follow it.
    connect(FlatCheckBox1, &QCheckBox::toggled, this, [this] { FlatCheckBox1Click(); });
    // Both ways of closing leave the object and its fields as they are, so text typed before a
    // cancel is there again next time.
    connect(FlatButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(FlatButton2, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads the state from the box itself, so the constructor and the toggled() signal can share it.
void TForm3::FlatCheckBox1Click()
{
    const bool checked = FlatCheckBox1->isChecked();
    for (QWidget *proxyControl : std::initializer_list<QWidget *> {
             ProxyHostLabel, FlatEdit3, ProxyPortLabel, FlatEdit4, ProxyStringLabel, FlatEdit5 })
        proxyControl->setEnabled(checked);
}

QString TForm3::connectionName() const
{
    return FlatEdit6->text();
}

QString TForm3::server() const
{
    return FlatEdit1->text();
}

QString TForm3::portText() const
{
    return FlatEdit2->text();
}

int TForm3::encryptionNumber() const
{
    // The entry's index is the number itself, so reordering encryptionCaptions changes what
    // callers receive.
    return EncryptionBox->currentIndex();
}

QString TForm3::login() const
{
    return LoginEdit->text();
}

QString TForm3::password() const
{
    return PasswordEdit->text();
}

QString TForm3::proxyString() const
{
    return FlatEdit5->text();
}

void TForm3::clearPassword()
{
    // The password has to be read before this call; the dialog keeps no other copy.
    PasswordEdit->clear();
}

bool TForm3::proxyChecked() const
{
    return FlatCheckBox1->isChecked();
}

QString TForm3::proxyHost() const
{
    return FlatEdit3->text();
}

QString TForm3::proxyPortText() const
{
    return FlatEdit4->text();
}

// The mode is not stored and lasts until the next call, so each use of the shared dialog has to
// set the one it needs. The remaining controls keep their places and the window its size. Proxy
// switch, host and port are the same fields in both modes. Hiding is independent of enabling: the
// proxy string field comes back enabled or disabled as the box says.
void TForm3::setFtpProxyMode(bool on)
{
    for (QWidget *mailControl : std::initializer_list<QWidget *> { NameLabel, FlatEdit6, ServerLabel, FlatEdit1,
             PortLabel, FlatEdit2, EncryptionLabel, EncryptionBox, LoginLabel, LoginEdit, PasswordLabel, PasswordEdit,
             ProxyStringLabel, FlatEdit5 })
        mailControl->setHidden(on);
}
