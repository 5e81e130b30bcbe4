// The main window's word base editor: the word list of one class of one base, the tool bar with
// its commands and the base menu.

#include "app/TForm1.h"
#include "platform/GrumbexError.h"
#include "platform/TextCompare.h"
#include "platform/gui/Anchors.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Handler.h"
#include "words/LineFile.h"
#include "words/WordEditor.h"

#include <QButtonGroup>
#include <QFile>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QStringListModel>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// The layout is worked out from this size: the word list gets 489 - 196 = 293 pixels of width, and
// the tool bar starts at x = 293.
constexpr QSize designedEditorSize { 489, 396 };
constexpr int toolBarWidth = 196;

// Doubles as a marker: when the current base has this name, the editor is showing the unused-words
// list.
const QString unusedWordsName = QString::fromUtf16(WordEditor::unusedWordsName);

} // namespace

// Builds the word list and the tool bar. No words are loaded here; the list stays empty until a
// base or the unused-words list is shown.
void TForm1::createEditorArea()
{
    m_wordList = new QStringListModel(this);
    ListBox1 = new QListView(Panel2);
    ListBox1->setObjectName(u"ListBox1"_s);
    ListBox1->setModel(m_wordList);
    // A string list model accepts edits, which would change the shown text but not the file, so
    // editing in place is turned off.
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setGeometry(0, 0, designedEditorSize.width() - toolBarWidth, designedEditorSize.height());
    Anchors::set(ListBox1, Anchors::All, designedEditorSize);

    ToolBar1 = new QToolBar(Panel2);
    ToolBar1->setObjectName(u"ToolBar1"_s);
    ToolBar1->setOrientation(Qt::Vertical);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->setGeometry(designedEditorSize.width() - toolBarWidth, 0, toolBarWidth, designedEditorSize.height());
    Anchors::set(ToolBar1, Anchors::Top | Anchors::Right | Anchors::Bottom, designedEditorSize);

    // Makes one tool bar button and wires its click through runHandler(). A null handler leaves
    // the click unconnected, as for the button that only carries the base menu.
    const auto addButton
        = [this](const QString &name, const QString &caption, const QString &hint, void (TForm1::*handler)()) {
              auto *button = new QToolButton(ToolBar1);
              button->setObjectName(name);
              button->setText(caption);
              button->setToolTip(hint);
              button->setAutoRaise(true);
              button->setToolButtonStyle(Qt::ToolButtonTextOnly);
              button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
              if (handler)
                  connect(button, &QToolButton::clicked, this,
                      [this, handler] { runHandler(this, [this, handler] { (this->*handler)(); }); });
              ToolBar1->addWidget(button);
              return button;
          };

    m_classButtons = new QButtonGroup(this);
    m_classButtons->setExclusive(true);
    // The position in this table becomes the button's id, which currentClass() casts to WordClass,
    // so the rows must stay in the order of that enum. All five share one handler, which asks the
    // group for the checked button.
    const struct
    {
        // Points at the form's own field, so that the loop can store the new button there.
        QToolButton **button;
        const char16_t *name;
        const char16_t *caption;
    } classes[] = {
        { &ToolButton1, u"ToolButton1", u"Существительные мужского пола" },
        { &ToolButton2, u"ToolButton2", u"Существительные женского пола" },
        { &ToolButton3, u"ToolButton3", u"Прилагательные мужского пола" },
        { &ToolButton4, u"ToolButton4", u"Прилагательные женского пола" },
        { &ToolButton5, u"ToolButton5", u"Причастия" },
    };
    int id = 0;
    for (const auto &entry : classes) {
        *entry.button = addButton(
            QString::fromUtf16(entry.name), QString::fromUtf16(entry.caption), {}, &TForm1::ToolButton1Click);
        (*entry.button)->setCheckable(true);
        m_classButtons->addButton(*entry.button, id++);
    }
    // Checking a button from code emits no clicked signal, so this picks the first class without
    // trying to load a base that is not chosen yet.
    ToolButton1->setChecked(true);
    ToolBar1->addSeparator();

    ToolButton7 = addButton(u"ToolButton7"_s, u"База данных"_s, {}, nullptr);
    // setMenu() does not take ownership, so the button is made the menu's parent.
    PopupMenu1 = new QMenu(ToolButton7);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    ToolButton7->setMenu(PopupMenu1);
    ToolButton7->setPopupMode(QToolButton::MenuButtonPopup);
    // The menu is filled just before it appears, so it follows bases created or deleted since. The
    // right-click path below opens the same menu with popup(), which emits this signal too.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { runHandler(this, [this] { PopupMenu1Popup(); }); });
    ToolButton7->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ToolButton7, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) { PopupMenu1->popup(ToolButton7->mapToGlobal(at)); });
    ToolBar1->addSeparator();

    ToolButton9 = addButton(u"ToolButton9"_s, u"Добавить слово"_s, u"Добавляет ваше слово в текущую базу данных"_s,
        &TForm1::ToolButton9Click);
    ToolButton10
        = addButton(u"ToolButton10"_s, u"Удалить слово"_s, u"Удаляет выделенное слово"_s, &TForm1::ToolButton10Click);
    ToolButton17 = addButton(u"ToolButton17"_s, u"Переместить в неиспользуемые"_s,
        u"Переместить выделенное слово в список никогда не используемых слов"_s, &TForm1::ToolButton17Click);
    ToolBar1->addSeparator();
    ToolButton12 = addButton(
        u"ToolButton12"_s, u"Создать базу данных"_s, u"Создает новую базу данных"_s, &TForm1::ToolButton12Click);
    ToolButton13 = addButton(u"ToolButton13"_s, u"Удалить базу данных"_s, u"Удаляет текущую выбранную базу данных."_s,
        &TForm1::ToolButton13Click);
    ToolButton14 = addButton(u"ToolButton14"_s, u"Проверить существование слова"_s,
        u"Сканирует все базы данных на существование такого слова"_s, &TForm1::ToolButton14Click);
    ToolBar1->addSeparator();
    ToolButton16 = addButton(u"ToolButton16"_s, u"База неиспользуемых слов"_s,
        u"В этом списке находяться слова, которые никогда не будут использоваться при генерации "
        u"ругательства"_s,
        &TForm1::ToolButton16Click);
}

// The tool tip of the base menu button is the only place where the current name is kept, so
// changing that tool tip by other means would switch the base.
QString TForm1::currentBase() const
{
    return ToolButton7->toolTip();
}

void TForm1::setCurrentBase(const QString &name)
{
    ToolButton7->setToolTip(name);
}

bool TForm1::unusedWordsShown() const
{
    return currentBase() == unusedWordsName;
}

// checkedId() is -1 when no button is checked; max() turns that into 0, the first class.
WordClass TForm1::currentClass() const
{
    return static_cast<WordClass>(std::max(0, m_classButtons->checkedId()));
}

// An empty string means no selection; callers test the selection first, as an empty line could
// also be a selected row.
QString TForm1::selectedWord() const
{
    const QModelIndexList selected = ListBox1->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QString() : selected.first().data().toString();
}

// Covers the five class buttons and the one that sends a word to the unused list, as neither
// classes nor that command apply while the unused list is shown.
void TForm1::setClassButtonsEnabled(bool enabled)
{
    for (QToolButton *button : { ToolButton1, ToolButton2, ToolButton3, ToolButton4, ToolButton5, ToolButton17 })
        button->setEnabled(enabled);
}

// A missing file shows as an empty list. The current name and the buttons are left to the caller.
void TForm1::showUnusedWords()
{
    m_wordList->setStringList(LineFile::loadIfExists(WordEditor::unusedWordsPath()));
}

// Shows the words of the current base and class, so both must be set before the call. The list is
// emptied before the file is read: if the load throws, no words of the earlier base remain under
// the new name.
void TForm1::ReloadEditorList()
{
    ListBox1->setUpdatesEnabled(false);
    const auto resumePainting = qScopeGuard([this] { ListBox1->setUpdatesEnabled(true); });
    m_wordList->setStringList({});
    const QStringList lines = LineFile::load(WordEditor::baseFile(currentBase()));
    m_wordList->setStringList(WordEditor::wordsOfClass(lines, currentClass()));
    setClassButtonsEnabled(true);
}

// Serves all five class buttons. The group has already moved the check mark when the click
// arrives, so the reload sees the new class.
void TForm1::ToolButton1Click()
{
    ReloadEditorList();
}

void TForm1::PopupMenu1Popup()
{
    // Deletes the actions of the last showing along with their connections, so entries do not pile
    // up.
    PopupMenu1->clear();
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        const QString name = CheckListBox1->item(i)->text();
        // Doubled ampersands, so that the caption shows the display name itself and no hot key.
        QAction *item = PopupMenu1->addAction(QString(name).replace(u'&', u"&&"_s));
        item->setData(name);
        connect(
            item, &QAction::triggered, this, [this, name] { runHandler(this, [this, name] { BaseSelect(name); }); });
    }
}

// The name goes first, since the reload finds its file through it.
void TForm1::BaseSelect(const QString &name)
{
    setCurrentBase(name);
    ReloadEditorList();
}

void TForm1::ToolButton9Click()
{
    const bool unusedMode = unusedWordsShown();
    const QString path = unusedMode ? WordEditor::unusedWordsPath() : WordEditor::baseFile(currentBase());
    QStringList lines = unusedMode ? LineFile::loadIfExists(path) : LineFile::load(path);
    const QString text = Dialogs::inputBox(this, u"Введите новое слово"_s, u"Новое слово"_s, {});
    if (!text.isEmpty()) {
        // A line of a base starts with the code of its class, while the unused list holds the bare
        // word.
        const QString line = unusedMode ? text : WordLines::code(currentClass()) + text;
        if (!WordEditor::appendUnlessHeld(lines, line))
            Dialogs::notice(this, u"Слово "_s + text + u" уже имеется в базе данных."_s);
    }
    LineFile::save(path, lines);
    if (unusedMode)
        showUnusedWords();
    else
        ReloadEditorList();
}

void TForm1::ToolButton10Click()
{
    if (!ListBox1->selectionModel()->hasSelection())
        return;
    // Taken before the file changes, as the refresh afterwards replaces the model's rows and the
    // selection with them.
    const QString word = selectedWord();
    if (unusedWordsShown()) {
        WordEditor::deleteUnusedWord(word);
        showUnusedWords();
    } else {
        // The class goes along because the list shows words without their class code.
        WordEditor::deleteWord(WordEditor::baseFile(currentBase()), currentClass(), word);
        ReloadEditorList();
    }
}

void TForm1::ToolButton17Click()
{
    // The button is disabled while the unused list is shown; the test here holds even if the
    // handler is reached otherwise.
    if (!ListBox1->selectionModel()->hasSelection() || unusedWordsShown())
        return;
    WordEditor::addUnusedWord(selectedWord());
}

void TForm1::ToolButton12Click()
{
    const QString name = Dialogs::inputBox(this, u"Создание новой базы"_s, u"Введите название новой базы данных"_s, {});
    if (name.isEmpty())
        return;
    // The file is created first: if that throws, the catalogue and the current base stay as they
    // were. The new entry starts unchecked, so checkedBases() leaves it out until the user ticks
    // it.
    WordEditor::createBase(name);
    addCatalogEntry(name, false);
    setCurrentBase(name);
    ReloadEditorList();
}

void TForm1::ToolButton13Click()
{
    if (CheckListBox1->count() == 1) {
        Dialogs::notice(this,
            u"Нельзя удалить все базы данных!\n\rЕсли вы все-таки хотите удалить текущую базу данных,"
            u"\n\rдля начала создайте новую пустую базу данных!"_s);
        return;
    }
    if (unusedWordsShown()) {
        // The unused-words list is no base: there is nothing to delete.
        Dialogs::notice(this,
            u"Сейчас открыт список неиспользуемых слов, а не база данных.\n\r"
            u"Выберите в меню \"База данных\" базу, которую хотите удалить."_s);
        return;
    }
    const QString name = currentBase();
    if (!Dialogs::question(
            this, u"подтвердите"_s, u"Вы уверены, что хотите удалить базу данных под названием \""_s + name + u"\""_s))
        return;
    const QString path = WordEditor::baseFile(name);
    // The file goes before its row, so a failed removal leaves the base listed and current.
    if (!QFile::remove(path))
        throw GrumbexError(u"Не удалось удалить файл %1"_s.arg(path));
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        if (TextCompare::sameText(CheckListBox1->item(i)->text(), name)) {
            // takeItem() hands the item over to the caller, hence the delete. The loop stops
            // there, as later rows have moved up by one.
            delete CheckListBox1->takeItem(i);
            break;
        }
    }
    // The first remaining row becomes current, whichever row was deleted.
    setCurrentBase(CheckListBox1->count() > 0 ? CheckListBox1->item(0)->text() : QString());
    ReloadEditorList();
}

void TForm1::ToolButton14Click()
{
    const QString text = Dialogs::inputBox(this, u"Поиск во всех базах"_s, u"Введите проверяемое слово"_s, {});
    if (text.isEmpty())
        return;
    // Names are gathered from every row, checked or not, so bases left out of generation are
    // searched too.
    QStringList names;
    for (int i = 0; i < CheckListBox1->count(); ++i)
        names.append(CheckListBox1->item(i)->text());
    if (WordEditor::anyBaseHolds(names, text))
        Dialogs::notice(this, u"Такое слово уже есть"_s);
    else
        Dialogs::notice(this, u"Такого слова нет ни в одной базе!\n\rМожете добавить"_s);
}

// With this name set, the add and delete commands work on the unused list. The class buttons stay
// disabled until ReloadEditorList() shows a base again.
void TForm1::ToolButton16Click()
{
    setCurrentBase(unusedWordsName);
    showUnusedWords();
    setClassButtonsEnabled(false);
}
