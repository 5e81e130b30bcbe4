#include "generator/gui/GeneratorArea.h"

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
#include "platform/gui/RectShape.h"
#include "platform/gui/WrappedCheckBox.h"
#include "words/BaseCatalogue.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The date picker's time of day, kept whatever date is picked; the birth-date seed relies on it.
const QTime pickerTimeOfDay(14, 6, 57, 780);

// The area's content is laid out for this width; it scrolls when it grows taller than the area.
constexpr QSize designedContentSize { 500, 290 };

constexpr int resultPanelGap = 30;

// The area's height as designed, which the content fits into with the result panel shown, and the
// gap between the catalogue and the generate button beside it then.
constexpr int designedAreaHeight = 393;
constexpr int resultButtonGap = 8;

} // namespace

GeneratorArea::GeneratorArea(BaseCatalogue *catalogue, const SettingsStore &store, QWidget *parent)
    : QScrollArea(parent)
    , m_catalogue(catalogue)
    , m_store(store)
{
    setObjectName(u"ScrollBox1"_s);
    setFrameShape(QFrame::NoFrame);
    // Tab goes to the controls inside; the area itself is no stop of its own.
    setFocusPolicy(Qt::NoFocus);
    createControls();
}

void GeneratorArea::createControls()
{
    // Inside the area from the start, so that the captions are sized in the window's font.
    m_content = new QWidget(this);
    m_content->setObjectName(u"ScrollBox1Content"_s);
    const Placer at(m_content, designedContentSize);

    Label1 = at.put(new QLabel(u"Введите имя человека, к которому будет обращено ругательство:\r\n"
                               u"Любое из полей можно оставить пустым."_s,
                        m_content),
        u"Label1"_s, { 0, 0, 0, 0 });
    // Each caption's underlined letter, with Alt, goes to its field or presses its button.
    Label2 = at.put(new QLabel(u"&Имя"_s, m_content), u"Label2"_s, { 28, 36, 0, 0 });
    Edit1 = at.put(new QLineEdit(m_content), u"Edit1"_s, { 64, 32, 233, 19 }, 0, u"Имя"_s);
    Label3 = at.put(new QLabel(u"&Фамилия"_s, m_content), u"Label3"_s, { 0, 58, 0, 0 });
    Edit2 = at.put(new QLineEdit(m_content), u"Edit2"_s, { 64, 56, 233, 19 }, 0, u"Фамилия"_s);
    Label4 = at.put(new QLabel(u"&Отчество"_s, m_content), u"Label4"_s, { 3, 83, 0, 0 });
    Edit3 = at.put(new QLineEdit(m_content), u"Edit3"_s, { 64, 80, 233, 19 }, 0, u"Отчество"_s);
    Label5 = at.put(new QLabel(u"&Кличка"_s, m_content), u"Label5"_s, { 10, 109, 0, 0 });
    Edit4 = at.put(new QLineEdit(m_content), u"Edit4"_s, { 64, 104, 233, 19 }, 0, u"Кличка"_s);
    Label2->setBuddy(Edit1);
    Label3->setBuddy(Edit2);
    Label4->setBuddy(Edit3);
    Label5->setBuddy(Edit4);

    FlatRadioButton1 = at.put(new QRadioButton(u"&Мужчина"_s, m_content), u"FlatRadioButton1"_s, { 304, 32, 0, 0 });
    FlatRadioButton2 = at.put(new QRadioButton(u"&Женщина"_s, m_content), u"FlatRadioButton2"_s, { 304, 48, 0, 0 });
    FlatRadioButton1->setChecked(true);

    FlatCheckBox1
        = at.put(new WrappedCheckBox(u"Генерировать ругательство - ультиматум по &дате рождения человека"_s, m_content),
            u"FlatCheckBox1"_s, { 304, 72, 201, 44 });
    DateTimePicker1 = at.put(new DatePicker(QDateTime(QDate(2002, 9, 17), pickerTimeOfDay), m_content),
        u"DateTimePicker1"_s, { 376, 100, 121, 21 }, 0, u"Дата рождения"_s);
    DateTimePicker1->hide();

    Label6 = at.put(new QLabel(u"&Выберете базу данных слов:"_s, m_content), u"Label6"_s, { 8, 128, 0, 0 });
    Shape2 = at.put(
        new RectShape(RectShape::Kind::Outline, QPalette::Highlight, m_content), u"Shape2"_s, { 7, 143, 486, 99 });
    CheckListBox1 = at.put(new QListView(m_content), u"CheckListBox1"_s, { 8, 144, 484, 97 }, 0, u"Базы данных слов"_s);
    Label6->setBuddy(CheckListBox1);
    CheckListBox1->setFrameShape(QFrame::NoFrame);
    CheckListBox1->setModel(m_catalogue);
    CheckListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CheckListBox1->setUniformItemSizes(true);

    FlatButton3
        = at.put(new QPushButton(u"&Сгенерировать ругательство"_s, m_content), u"FlatButton3"_s, { 8, 248, 193, 38 });
    // The two lines of counts are read by what they show; what they are is their description.
    Label13 = at.put(new QLabel(m_content), u"Label13"_s, { 8, 128, 0, 0 });
    Label13->setAccessibleDescription(u"Всего ругательств"_s);

    Panel1 = at.put(new QFrame(m_content), u"Panel1"_s, { 0, 0, 500, 129 });
    Panel1->hide();
    const Placer onPanel(Panel1, Panel1->size());
    FlatMemo1 = onPanel.put(new QPlainTextEdit(Panel1), u"FlatMemo1"_s, { 0, 0, 497, 89 }, 0, u"Ругательство"_s);
    FlatMemo1->setReadOnly(true);
    // The caret walks the insult, so that the keyboard and a screen reader can read and copy it.
    FlatMemo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont memoFont(u"Courier New"_s);
    memoFont.setPixelSize(21);
    memoFont.setBold(true);
    FlatMemo1->setFont(memoFont);
    Label12 = onPanel.put(new QLabel(Panel1), u"Label12"_s, { 154, 88, 207, 41 });
    Label12->setAccessibleDescription(u"Ругательств этому человеку"_s);
    Label12->setWordWrap(true);
    FlatButton1 = onPanel.put(new QPushButton(u"Сгенерировать &еще"_s, Panel1), u"FlatButton1"_s, { 8, 92, 145, 37 });
    FlatButton2 = onPanel.put(new QPushButton(u"&Послать на мыло"_s, Panel1), u"FlatButton2"_s, { 363, 92, 137, 37 });

    m_content->setMinimumSize(m_content->childrenRect().united(QRect(0, 0, designedContentSize.width(), 0)).size());
    setWidget(m_content);

    for (QLineEdit *field : { Edit1, Edit2, Edit3, Edit4 }) {
        field->installEventFilter(this);
        connectHandler(field, &QLineEdit::textChanged, this, [this, field] { Edit1Change(field); });
    }
    connectHandler(FlatCheckBox1, &QCheckBox::clicked, this, &GeneratorArea::FlatCheckBox1Click);
    connectHandler(FlatButton3, &QPushButton::clicked, this, &GeneratorArea::FlatButton3Click);
    connectHandler(FlatButton1, &QPushButton::clicked, this, &GeneratorArea::FlatButton3Click);
    connectHandler(FlatButton2, &QPushButton::clicked, this, &GeneratorArea::FlatButton2Click);

    // Ctrl+Enter generates while the area is shown, wherever the focus stands in the window.
    auto *generateKey = new QShortcut(this);
    generateKey->setKeys({ Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter });
    connectHandler(generateKey, &QShortcut::activated, this, &GeneratorArea::FlatButton3Click);
}

QString GeneratorArea::lastResult() const
{
    return FlatMemo1->toPlainText();
}

void GeneratorArea::reseed() const
{
    seedRule().reseed();
}

PersonNames GeneratorArea::personNames() const
{
    return { Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text() };
}

Sex GeneratorArea::sex() const
{
    return FlatRadioButton1->isChecked() ? Sex::Male : Sex::Female;
}

SeedRule GeneratorArea::seedRule() const
{
    return { FlatCheckBox1->isChecked(), DayCount::fromDateTime(DateTimePicker1->value()) };
}

QString GeneratorArea::FuckGenerate()
{
    // The display names that the catalogue read when it was last rebuilt are not read again.
    if (m_catalogue->rebuilds() != m_namesLearned) {
        m_wordPools.learnNames(m_catalogue->lastReading());
        m_namesLearned = m_catalogue->rebuilds();
    }
    const WordPoolSet &pools = m_wordPools.pools(m_catalogue->checkedNames());
    if (personNames().allEmpty())
        Edit1->setText(u"ты"_s);
    const QString insult = CurseBuilder::buildFrom(personNames(), sex(), seedRule(), pools);
    showResultPanel();
    return insult;
}

void GeneratorArea::showResultPanel()
{
    if (Panel1->isVisibleTo(m_content))
        return;
    Panel1->move(0, 0);
    Panel1->show();
    const int shift = Panel1->height() + resultPanelGap;
    const QList<QWidget *> moved = { Label1, Label2, Label3, Label4, Label5, Label6, CheckListBox1, Edit1, Edit2, Edit3,
        Edit4, FlatRadioButton1, FlatRadioButton2, FlatButton3, Shape2, FlatCheckBox1, DateTimePicker1 };
    for (QWidget *widget : moved)
        widget->move(widget->x(), widget->y() + shift);

    // Below the catalogue the generate button would leave the area as designed, and the area would
    // scroll: it stands beside the catalogue instead, which gives it room and ends within the area.
    const int buttonLeft = designedContentSize.width() - FlatButton3->width();
    const QRect frame(Shape2->x(), Shape2->y(), buttonLeft - resultButtonGap - Shape2->x(),
        std::min(Shape2->height(), designedAreaHeight - Shape2->y() - 2));
    Shape2->setGeometry(frame);
    CheckListBox1->setGeometry(frame.adjusted(1, 1, -1, -1));
    FlatButton3->move(buttonLeft, CheckListBox1->y());
    m_content->setMinimumSize(m_content->childrenRect().united(QRect(0, 0, designedContentSize.width(), 0)).size());
}

void GeneratorArea::FlatButton3Click()
{
    CursorTable::instance().setOverrideCursor(1);
    const auto restoreCursor = qScopeGuard([] { CursorTable::instance().restoreOverrideCursor(); });

    const QString personKey = PersonKey::name(personNames());
    // Both counters of a press are one change of the store, and the names insulted before it are
    // counted in that change too: one connection to the store, not two.
    SettingsChange counting(m_store);
    qsizetype persons = 0;
    if (const std::optional<SettingsKey> names = counting.openKey(SettingsKeys::names(), false))
        persons = names->subKeyNames().size();
    const qint32 personCount = CounterUpdate(counting, SettingsKeys::person(personKey));
    const qint32 total = CounterUpdate(counting, SettingsKeys::program());
    counting.commit();

    if (m_catalogue->checkedNames().isEmpty()) {
        Dialogs::errorDialog(this,
            u"А как я, интересно,  сгенерирую ругательство, если я не имею ни \r\n"
            u"одной базы данных?"_s);
        return;
    }
    showInsult(CurseBuilder::CapitalizeWords(FuckGenerate()));

    const QString pronoun = FlatRadioButton1->isChecked() ? u"его"_s : u"её"_s;
    if (personCount <= 10) {
        Label12->setText(u"Это %1 ругательство в %2 сторону."_s.arg(personCount).arg(pronoun));
    } else {
        Label12->setText(
            u"Это уже %1 ругательство в %2 сторону. Наверно вы %2 очень любите..."_s.arg(personCount).arg(pronoun));
    }
    QString totals = u"Всего программой создано %1 ругательств"_s.arg(total);
    if (persons != 0)
        totals += u" на %1 имен."_s.arg(persons);
    Label13->setText(totals);
    Label13->adjustSize();
}

void GeneratorArea::showInsult(const QString &insult)
{
    FlatMemo1->setPlainText(insult);
    // In the frame colour of the window's palette.
    QTextCharFormat accent;
    accent.setForeground(FlatMemo1->palette().brush(QPalette::Link));
    QTextCursor whole(FlatMemo1->document());
    whole.select(QTextCursor::Document);
    whole.mergeCharFormat(accent);
}

void GeneratorArea::FlatButton2Click()
{
    emit mailRequested(lastResult());
}

void GeneratorArea::FlatCheckBox1Click()
{
    DateTimePicker1->setVisible(FlatCheckBox1->isChecked());
}

bool GeneratorArea::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        for (QLineEdit *field : { Edit1, Edit2, Edit3, Edit4 }) {
            if (watched == field)
                Edit1KeyDown(field, static_cast<QKeyEvent *>(event)->key());
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void GeneratorArea::Edit1KeyDown(QLineEdit *field, int key)
{
    m_completionOff[field] = key == Qt::Key_Backspace;
}

void GeneratorArea::Edit1Change(QLineEdit *field)
{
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

    const QString capitalised = text.left(1).toUpper() + text.mid(1);
    if (capitalised != text) {
        field->setText(capitalised);
        text = capitalised;
    }
    restoreCaret(caret, selectionLength);

    const std::optional<SettingsKey> names = m_store.openKey(SettingsKeys::names(), false);
    if (!names)
        return;
    if (m_completionOff.value(field))
        return;
    const QString typed = text.toLower();
    for (const QString &personKey : names->subKeyNames()) {
        const PersonNames parts = SplitPersonKey(personKey);
        const QString &part = field == Edit1 ? parts.first
            : field == Edit2                 ? parts.surname
            : field == Edit3                 ? parts.patronymic
                                             : parts.nickname;
        if (!part.toLower().contains(typed))
            continue;
        const int position = field->cursorPosition();
        field->setText(part);
        // The caret stays where the user typed; the completed rest is selected.
        field->setCursorPosition(static_cast<int>(part.size()));
        field->cursorBackward(true, static_cast<int>(part.size()) - position);
        return;
    }
}
