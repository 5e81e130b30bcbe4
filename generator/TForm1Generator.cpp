// The main window's generator area: the names, the sex, the bases, the birth-date mode and the
// result panel.

#include "app/TForm1.h"
#include "generator/Counters.h"
#include "generator/CurseBuilder.h"
#include "generator/DayCount.h"
#include "generator/PersonKey.h"
#include "platform/SettingsKeys.h"
#include "platform/SettingsStore.h"
#include "platform/gui/CursorTable.h"
#include "platform/gui/DatePicker.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Handler.h"
#include "platform/gui/Place.h"
#include "platform/gui/WrappedCheckBox.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>

using namespace Qt::Literals::StringLiterals;

namespace {

// The date picker's time of day, kept whatever date is picked; the birth-date seed relies on it.
const QTime pickerTimeOfDay(14, 6, 57, 780);

// Pixels left free between the result panel and the form below it; Label13 shows its totals there.
constexpr int resultPanelGap = 30;

} // namespace

// Builds the area at fixed positions without a layout, so whatever appears later has to be placed
// by hand, as showResultPanel() does. The signals are connected last, when every widget that the
// handlers touch exists.
void TForm1::createGeneratorArea()
{
    ScrollBox1 = place(new QScrollArea(this), u"ScrollBox1"_s, 232, 24, 508, 393);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    m_generatorContent = new QWidget;
    m_generatorContent->setObjectName(u"ScrollBox1Content"_s);
    QWidget *area = m_generatorContent;

    Label1 = place(new QLabel(u"Введите имя человека, к которому будет обращено ругательство:\r\n"
                              u"Любое из полей можно оставить пустым."_s,
                       area),
        u"Label1"_s, 0, 0);
    Label2 = place(new QLabel(u"Имя"_s, area), u"Label2"_s, 28, 36);
    Edit1 = place(new QLineEdit(area), u"Edit1"_s, 64, 32, 233, 19);
    Label3 = place(new QLabel(u"Фамилия"_s, area), u"Label3"_s, 0, 58);
    Edit2 = place(new QLineEdit(area), u"Edit2"_s, 64, 56, 233, 19);
    Label4 = place(new QLabel(u"Отчество"_s, area), u"Label4"_s, 3, 83);
    Edit3 = place(new QLineEdit(area), u"Edit3"_s, 64, 80, 233, 19);
    Label5 = place(new QLabel(u"Кличка"_s, area), u"Label5"_s, 10, 109);
    Edit4 = place(new QLineEdit(area), u"Edit4"_s, 64, 104, 233, 19);

    FlatRadioButton1 = place(new QRadioButton(u"Мужчина"_s, area), u"FlatRadioButton1"_s, 304, 32);
    FlatRadioButton2 = place(new QRadioButton(u"Женщина"_s, area), u"FlatRadioButton2"_s, 304, 48);
    FlatRadioButton1->setChecked(true);

    FlatCheckBox1
        = place(new WrappedCheckBox(u"Генерировать ругательство - ультиматум по дате рождения человека"_s, area),
            u"FlatCheckBox1"_s, 304, 72, 201, 44);
    DateTimePicker1 = place(
        new DatePicker(QDateTime(QDate(2002, 9, 17), pickerTimeOfDay), area), u"DateTimePicker1"_s, 376, 100, 121, 21);
    DateTimePicker1->hide();
    // Qt emits clicked on a user's click but not on setChecked(), so code that sets the box must
    // also show or hide the picker.
    connect(FlatCheckBox1, &QCheckBox::clicked, this, [this] { runHandler(this, [this] { FlatCheckBox1Click(); }); });

    Label6 = place(new QLabel(u"Выберете базу данных слов:"_s, area), u"Label6"_s, 8, 128);
    Shape2 = place(new QFrame(area), u"Shape2"_s, 7, 143, 486, 99);
    Shape2->setStyleSheet(u"QFrame#Shape2 { border: 1px solid #336699; }"_s);
    CheckListBox1 = place(new QListWidget(area), u"CheckListBox1"_s, 8, 144, 484, 97);
    CheckListBox1->setFrameShape(QFrame::NoFrame);

    FlatButton3 = place(new QPushButton(u"Сгенерировать ругательство"_s, area), u"FlatButton3"_s, 8, 248, 193, 38);
    Label13 = place(new QLabel(area), u"Label13"_s, 8, 128);

    Panel1 = place(new QFrame(area), u"Panel1"_s, 0, 0, 500, 129);
    Panel1->hide();
    FlatMemo1 = place(new QPlainTextEdit(Panel1), u"FlatMemo1"_s, 0, 0, 497, 89);
    FlatMemo1->setReadOnly(true);
    QFont memoFont(u"Courier New"_s);
    memoFont.setPixelSize(21);
    memoFont.setBold(true);
    FlatMemo1->setFont(memoFont);
    FlatMemo1->setStyleSheet(u"QPlainTextEdit { color: #336699; }"_s);
    Label12 = place(new QLabel(Panel1), u"Label12"_s, 154, 88, 207, 41);
    Label12->setWordWrap(true);
    FlatButton1 = place(new QPushButton(u"Сгенерировать еще"_s, Panel1), u"FlatButton1"_s, 8, 92, 145, 37);
    FlatButton2 = place(new QPushButton(u"Послать на мыло"_s, Panel1), u"FlatButton2"_s, 363, 92, 137, 37);

    // Without a layout the scrollable size has to come from the children. childrenRect() leaves
    // out hidden ones, here Panel1 and the picker, and the united rectangle keeps the width at 500
    // or more.
    area->setMinimumSize(area->childrenRect().united(QRect(0, 0, 500, 0)).size());
    ScrollBox1->setWidget(area);

    for (QLineEdit *field : { Edit1, Edit2, Edit3, Edit4 }) {
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this,
            [this, field] { runHandler(this, [this, field] { Edit1Change(field); }); });
    }
    connect(FlatButton3, &QPushButton::clicked, this, [this] { runHandler(this, [this] { FlatButton3Click(); }); });
    connect(FlatButton1, &QPushButton::clicked, this, [this] { runHandler(this, [this] { FlatButton3Click(); }); });
}

PersonNames TForm1::personNames() const
{
    return { Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text() };
}

Sex TForm1::sex() const
{
    return FlatRadioButton1->isChecked() ? Sex::Male : Sex::Female;
}

// The date is passed along even when the mode is off, since reseed() then ignores it. The picker's
// starting value gives about 37516.588, which reseed() rounds to 37517; with a time before noon
// the same day would seed 37516.
SeedRule TForm1::seedRule() const
{
    return { FlatCheckBox1->isChecked(), DayCount::fromDateTime(DateTimePicker1->value()) };
}

// Changes the form as well as returning the text: it may fill Edit1 and it opens the result panel.
// The panel comes last, so an exception from build() leaves the layout as it was.
QString TForm1::FuckGenerate()
{
    WordPools pools = CurseBuilder::collectWordPools(checkedBases());
    // With all four fields empty a template has no name to use. The word set here stays in the
    // field, and personNames() is read again below so that build() gets it.
    if (personNames().allEmpty())
        Edit1->setText(u"ты"_s);
    const QString insult = CurseBuilder::build(personNames(), sex(), seedRule(), std::move(pools));
    showResultPanel();
    return insult;
}

void TForm1::showResultPanel()
{
    // The shift must happen once only, or each further insult would push the form down again.
    // isVisibleTo() asks about the panel's own state, so the test also holds while the window
    // itself is hidden.
    if (Panel1->isVisibleTo(m_generatorContent))
        return;
    Panel1->move(0, 0);
    Panel1->show();
    // 129 + 30 = 159, so Edit1 goes from y 32 to y 191. Label13 is not in the list: it stays at y
    // 128, in the gap under the panel.
    const int shift = Panel1->height() + resultPanelGap;
    const QList<QWidget *> moved = { Label1, Label2, Label3, Label4, Label5, Label6, CheckListBox1, Edit1, Edit2, Edit3,
        Edit4, FlatRadioButton1, FlatRadioButton2, FlatButton3, Shape2, FlatCheckBox1, DateTimePicker1 };
    for (QWidget *widget : moved)
        widget->move(widget->x(), widget->y() + shift);
    // The form now reaches lower, so the content must grow for its last rows to be reachable by
    // scrolling.
    m_generatorContent->setMinimumSize(m_generatorContent->childrenRect().united(QRect(0, 0, 500, 0)).size());
}

void TForm1::FlatButton3Click()
{
    CursorTable::instance().setOverrideCursor(1);
    // Restores the cursor on every way out, including the early return and an exception.
    const auto restoreCursor = qScopeGuard([] { CursorTable::instance().restoreOverrideCursor(); });

    const SettingsStore store;
    qsizetype persons = 0;
    // Counted before the counters are updated, so a name key added by this click would show in the
    // total from the next click on.
    if (const std::optional<SettingsKey> names = store.openKey(SettingsKeys::names(), false))
        persons = names->subKeyNames().size();
    // Taken before FuckGenerate() can fill Edit1: a click with all fields empty counts under the
    // key "}}}".
    const QString personKey = PersonKey::name(personNames());
    const qint32 personCount = CounterUpdate(store, SettingsKeys::person(personKey));
    // Both counters are updated before the bases are checked, so a click that ends in the error
    // dialog is passed to them too.
    const qint32 total = CounterUpdate(store, SettingsKeys::program());

    if (checkedBases().isEmpty()) {
        Dialogs::errorDialog(this,
            u"А как я, интересно,  сгенерирую ругательство, если я не имею ни \r\n"
            u"одной базы данных?"_s);
        return;
    }
    // Capitalising also lowers the inner letters of names: "McKay" is shown as "Mckay".
    FlatMemo1->setPlainText(CurseBuilder::CapitalizeWords(FuckGenerate()));

    const QString pronoun = FlatRadioButton1->isChecked() ? u"его"_s : u"её"_s;
    if (personCount <= 10) {
        Label12->setText(u"Это %1 ругательство в %2 сторону."_s.arg(personCount).arg(pronoun));
    } else {
        // Used from the 11th insult on. The second arg() fills both places of %2 with the same
        // pronoun.
        Label12->setText(
            u"Это уже %1 ругательство в %2 сторону. Наверно вы %2 очень любите..."_s.arg(personCount).arg(pronoun));
    }
    QString totals = u"Всего программой создано %1 ругательств"_s.arg(total);
    if (persons != 0)
        totals += u" на %1 имен."_s.arg(persons);
    Label13->setText(totals);
    // The label was created without text and no layout resizes it, so it must be fitted to the new
    // text.
    Label13->adjustSize();
}

void TForm1::FlatCheckBox1Click()
{
    DateTimePicker1->setVisible(FlatCheckBox1->isChecked());
}

// Sees a key before the field handles it, so the completion flag is already set when the resulting
// text change reaches Edit1Change(). The key is passed on, not consumed.
bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        for (QLineEdit *field : { Edit1, Edit2, Edit3, Edit4 }) {
            if (watched == field)
                Edit1KeyDown(field, static_cast<QKeyEvent *>(event)->key());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::Edit1KeyDown(QLineEdit *field, int key)
{
    // After Backspace completion must pause, or the rest just deleted would be put back at once.
    // The flag is kept per field and lasts until the next key press there.
    m_completionOff[field] = key == Qt::Key_Backspace;
}

// Raises the first letter, then completes the text from the stored person keys. Each setText()
// that changes the text emits textChanged and so enters this method again before returning.
void TForm1::Edit1Change(QLineEdit *field)
{
    // Read before any setText(), which moves the caret to the end and drops the selection.
    const int caret = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
    const int selectionLength = static_cast<int>(field->selectedText().size());
    const auto restoreCaret = [field](int position, int length) {
        if (length > 0)
            field->setSelection(position, length);
        else
            field->setCursorPosition(position);
    };
    QString text = field->text();
    if (text.size() <= 2)
        return;

    // Only the first character is raised: "ivan" becomes "Ivan", and the nested call then finds
    // nothing left to raise.
    const QString capitalised = text.left(1).toUpper() + text.mid(1);
    if (capitalised != text) {
        field->setText(capitalised);
        text = capitalised;
    }
    restoreCaret(caret, selectionLength);

    const SettingsStore store;
    const std::optional<SettingsKey> names = store.openKey(SettingsKeys::names(), false);
    if (!names)
        return;
    // Checked after the capitalising, which therefore still works while the user is deleting.
    if (m_completionOff.value(field))
        return;
    const QString typed = text.toLower();
    for (const QString &personKey : names->subKeyNames()) {
        const PersonNames parts = SplitPersonKey(personKey);
        const QString &part = field == Edit1 ? parts.first
            : field == Edit2                 ? parts.surname
            : field == Edit3                 ? parts.patronymic
                                             : parts.nickname;
        // The typed text may stand anywhere in the stored part, in any letter case; the first key
        // that matches wins.
        if (!part.toLower().contains(typed))
            continue;
        // Must be read before setText() moves the caret.
        const int position = field->cursorPosition();
        field->setText(part);
        // The caret stays where the user typed; the completed rest is selected.
        field->setCursorPosition(static_cast<int>(part.size()));
        // With "Iva" typed and "Ivan" stored, the caret goes to 4 and back by 4 - 3 = 1, selecting
        // "n"; the next letter typed replaces it.
        field->cursorBackward(true, static_cast<int>(part.size()) - position);
        return;
    }
}
