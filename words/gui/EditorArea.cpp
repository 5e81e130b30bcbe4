/*
 * Builds the word editor's panel, a list beside a column of tool buttons, and turns clicks into
 * WordEditor commands. What is shown follows from the current base name and the checked class
 * button: a pseudo name in place of a base name means the unused-words list. Handlers that change
 * lines pass the resulting edit to followEdit(), while choosing a class or a base loads the file
 * afresh through ReloadEditorList(). Errors are thrown out of the handlers, so the order of steps
 * in each decides what state remains after a failure.
 */
#include "words/gui/EditorArea.h"

#include "platform/gui/Anchors.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Handler.h"
#include "platform/gui/Look.h"
#include "platform/gui/Place.h"
#include "words/BaseCatalogue.h"
#include "words/FilePath.h"
#include "words/LineFile.h"
#include "words/LineText.h"
#include "words/WordEditor.h"
#include "words/gui/BusyCursor.h"

#include <QButtonGroup>
#include <QListView>
#include <QMenu>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QSize designedEditorSize { 489, 396 };
constexpr int toolBarWidth = 196;

const QString unusedWordsName = QString::fromUtf16(WordEditor::unusedWordsName);

} // namespace

EditorArea::EditorArea(BaseCatalogue *catalogue, QWidget *parent)
    : QFrame(parent)
    , m_catalogue(catalogue)
{
    setObjectName(u"Panel2"_s);
    setFrameShape(QFrame::NoFrame);
    Look::paintWhite(this);
    resize(designedEditorSize);
    createControls();
}

void EditorArea::createControls()
{
    const Placer at(this, designedEditorSize);
    m_wordList = new WordListModel(this);
    // The list takes the width the tool bar leaves, 489 - 196 = 293, and the bar begins at that x.
    ListBox1 = at.put(new QListView(this), u"ListBox1"_s,
        { 0, 0, designedEditorSize.width() - toolBarWidth, designedEditorSize.height() }, Anchors::All, u"Слова"_s);
    ListBox1->setModel(m_wordList);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows of one height, laid out without asking each row its size: a list of a million words
    // costs no more to show than a short one.
    ListBox1->setUniformItemSizes(true);

    ToolBar1 = at.put(new QToolBar(this), u"ToolBar1"_s,
        { designedEditorSize.width() - toolBarWidth, 0, toolBarWidth, designedEditorSize.height() },
        Anchors::Top | Anchors::Right | Anchors::Bottom, u"Команды редактора"_s);
    ToolBar1->setOrientation(Qt::Vertical);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // Makes a button, owned by the tool bar, and adds it at the end, so the order of the calls is
    // the order on the bar. A null handler leaves the click unconnected, as for ToolButton7, which
    // only opens its menu.
    const auto addButton
        = [this](const QString &name, const QString &caption, const QString &hint, void (EditorArea::*handler)()) {
              auto *button = new QToolButton(ToolBar1);
              button->setObjectName(name);
              button->setText(caption);
              button->setAccessibleName(caption);
              button->setToolTip(hint);
              button->setAutoRaise(true);
              button->setToolButtonStyle(Qt::ToolButtonTextOnly);
              button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
              if (handler)
                  connectHandler(button, &QToolButton::clicked, this, handler);
              ToolBar1->addWidget(button);
              return button;
          };

    m_classButtons = new QButtonGroup(this);
    // In an exclusive group a click on the checked button does not uncheck it, so one class stays
    // chosen.
    m_classButtons->setExclusive(true);
    // The order must be that of WordClass: the ids count up from 0 along this table, and
    // currentClass() casts the checked id straight to the class.
    const struct
    {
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
            QString::fromUtf16(entry.name), QString::fromUtf16(entry.caption), {}, &EditorArea::ToolButton1Click);
        (*entry.button)->setCheckable(true);
        m_classButtons->addButton(*entry.button, id++);
    }
    // setChecked() does not send clicked(), so nothing is loaded while the controls are still
    // being made.
    ToolButton1->setChecked(true);
    ToolBar1->addSeparator();

    ToolButton7 = addButton(u"ToolButton7"_s, u"База данных"_s, {}, nullptr);
    PopupMenu1 = new QMenu(ToolButton7);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    ToolButton7->setMenu(PopupMenu1);
    ToolButton7->setPopupMode(QToolButton::MenuButtonPopup);
    // The menu is filled each time it is about to open, so it shows the catalogue as it stands
    // then.
    connectHandler(PopupMenu1, &QMenu::aboutToShow, this, &EditorArea::PopupMenu1Popup);
    // A right click opens the same menu at the pointer; popup() sends aboutToShow too, so it is
    // filled this way as well.
    ToolButton7->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ToolButton7, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &point) { PopupMenu1->popup(ToolButton7->mapToGlobal(point)); });
    ToolBar1->addSeparator();

    ToolButton9 = addButton(u"ToolButton9"_s, u"Добавить слово"_s, u"Добавляет ваше слово в текущую базу данных"_s,
        &EditorArea::ToolButton9Click);
    ToolButton10 = addButton(
        u"ToolButton10"_s, u"Удалить слово"_s, u"Удаляет выделенное слово"_s, &EditorArea::ToolButton10Click);
    ToolButton17 = addButton(u"ToolButton17"_s, u"Переместить в неиспользуемые"_s,
        u"Переместить выделенное слово в список никогда не используемых слов"_s, &EditorArea::ToolButton17Click);
    ToolBar1->addSeparator();
    ToolButton12 = addButton(
        u"ToolButton12"_s, u"Создать базу данных"_s, u"Создает новую базу данных"_s, &EditorArea::ToolButton12Click);
    ToolButton13 = addButton(u"ToolButton13"_s, u"Удалить базу данных"_s, u"Удаляет текущую выбранную базу данных."_s,
        &EditorArea::ToolButton13Click);
    ToolButton14 = addButton(u"ToolButton14"_s, u"Проверить существование слова"_s,
        u"Сканирует все базы данных на существование такого слова"_s, &EditorArea::ToolButton14Click);
    ToolBar1->addSeparator();
    ToolButton16 = addButton(u"ToolButton16"_s, u"База неиспользуемых слов"_s,
        u"В этом списке находяться слова, которые никогда не будут использоваться при генерации "
        u"ругательства"_s,
        &EditorArea::ToolButton16Click);
}

// Changes only the name and the hint. The list still shows the former contents until the caller
// loads it.
void EditorArea::setCurrentBase(const QString &name)
{
    m_currentBase = name;
    ToolButton7->setToolTip(name);
}

bool EditorArea::unusedWordsShown() const
{
    return m_currentBase == unusedWordsName;
}

WordClass EditorArea::currentClass() const
{
    // checkedId() is -1 when no button is checked; that is raised to 0, the masculine nouns.
    return static_cast<WordClass>(std::max(0, m_classButtons->checkedId()));
}

QString EditorArea::selectedWord() const
{
    const QModelIndexList selected = ListBox1->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QString() : selected.first().data().toString();
}

void EditorArea::setClassButtonsEnabled(bool enabled)
{
    // ToolButton17 goes with the class buttons, as a word already on the unused-words list has
    // nowhere to be moved.
    for (QToolButton *button : { ToolButton1, ToolButton2, ToolButton3, ToolButton4, ToolButton5, ToolButton17 })
        button->setEnabled(enabled);
}

WordListModel::Filter EditorArea::listFilter() const
{
    return unusedWordsShown() ? WordListModel::Filter::allLines() : WordListModel::Filter::ofClass(currentClass());
}

void EditorArea::showUnusedWords()
{
    const BusyCursor busy(this);
    // Cleared here because show() leaves the model alone when the bytes and the filter are the
    // same, and the selection would then survive the reload.
    ListBox1->selectionModel()->clear();
    const QString path = WordEditor::unusedWordsPath();
    // A missing list is shown as empty instead of failing in the read.
    m_wordList->show(FilePath::stamp(path).isValid() ? LineFile::readBytes(path) : QByteArray(), listFilter());
}

// The filter is taken from the current base and class, so this must run before either is changed.
void EditorArea::followEdit(const LineFileEdit &edit)
{
    ListBox1->selectionModel()->clear();
    m_wordList->follow(edit, listFilter());
}

void EditorArea::ReloadEditorList()
{
    const BusyCursor busy(this);
    ListBox1->selectionModel()->clear();
    // The list stays empty when the base cannot be read.
    auto emptyList = qScopeGuard([this] { m_wordList->clear(); });
    // Either call may throw, for a base that is gone or a file that cannot be read; the guard then
    // empties the list, so the words of another base do not stay under this name.
    m_wordList->show(
        LineFile::readBytes(WordEditor::baseFile(m_currentBase)), WordListModel::Filter::ofClass(currentClass()));
    emptyList.dismiss();
    // Undoes the disabling by ToolButton16Click(). It is not reached after a failure, which leaves
    // the buttons as they were.
    setClassButtonsEnabled(true);
}

// Serves all five class buttons: the clicked one is already checked when clicked() arrives, so the
// reload finds the new class by itself.
void EditorArea::ToolButton1Click()
{
    ReloadEditorList();
}

void EditorArea::PopupMenu1Popup()
{
    PopupMenu1->clear();
    for (const QString &name : m_catalogue->names()) {
        QAction *item = PopupMenu1->addAction(Look::menuCaption(name));
        item->setData(name);
        // The handler carries the name itself, not the caption, since the name is what finds the
        // base's file.
        connectHandler(item, &QAction::triggered, this, [this, name] { BaseSelect(name); });
    }
}

void EditorArea::BaseSelect(const QString &name)
{
    // Set before the reload, which finds the file by this name. If the reload fails, the name
    // stays chosen with an empty list.
    setCurrentBase(name);
    ReloadEditorList();
}

void EditorArea::ToolButton9Click()
{
    const QString text = Dialogs::inputBox(this, u"Введите новое слово"_s, u"Новое слово"_s, {});
    const bool unusedMode = unusedWordsShown();
    if (text.isEmpty()) {
        // Nothing to add: the list shows the file as it stands.
        if (unusedMode)
            showUnusedWords();
        else
            ReloadEditorList();
        return;
    }
    // Checked before any file is touched: appendLine() needs a single line, and a line break in
    // the word would make two of it.
    LineText::requireOneLine(text, LineText::Subject::Word);
    // Declared outside the block because the notice below needs the kind, while the busy cursor
    // must end before that dialog opens.
    LineFileEdit edit;
    {
        const BusyCursor busy(this);
        // The file is read now, after the answer: whatever was added to it meanwhile stays.
        edit = unusedMode ? WordEditor::addUnusedWord(text)
                          : WordEditor::appendLine(WordEditor::baseFile(m_currentBase),
                              WordLines::code(currentClass()) + text, WordEditor::Missing::Fails);
        // Followed even when nothing was added, so the list catches up with the file as just read.
        followEdit(edit);
    }
    if (edit.kind == LineFileEdit::Kind::Unchanged)
        Dialogs::notice(this, u"Слово "_s + text + u" уже имеется в базе данных."_s);
}

void EditorArea::ToolButton10Click()
{
    if (!ListBox1->selectionModel()->hasSelection())
        return;
    const BusyCursor busy(this);
    // Taken first, as followEdit() clears the selection. The command finds the line again by this
    // text and not by the row: among lines equal without regard to case, the first in the file
    // goes.
    const QString word = selectedWord();
    if (unusedWordsShown())
        followEdit(WordEditor::deleteUnusedWord(word));
    else
        followEdit(WordEditor::deleteWord(WordEditor::baseFile(m_currentBase), currentClass(), word));
}

void EditorArea::ToolButton17Click()
{
    if (!ListBox1->selectionModel()->hasSelection() || unusedWordsShown())
        return;
    const BusyCursor busy(this);
    const QString word = selectedWord();
    LineText::requireOneLine(word, LineText::Subject::Word);
    // The list on screen is that of a base, which this does not change, so the edit is not
    // followed.
    WordEditor::addUnusedWord(word);
}

void EditorArea::ToolButton12Click()
{
    const QString name = Dialogs::inputBox(this, u"Создание новой базы"_s, u"Введите название новой базы данных"_s, {});
    if (name.isEmpty())
        return;
    LineText::requireOneLine(name, LineText::Subject::BaseName);
    // The file is made first: if that throws, the catalogue and the current base stay as they
    // were.
    WordEditor::createBase(name);
    m_catalogue->append(name, false);
    setCurrentBase(name);
    ReloadEditorList();
}

void EditorArea::ToolButton13Click()
{
    // Looked at before the kind of list, so with a single base left this notice comes even while
    // the unused words are shown.
    if (m_catalogue->count() == 1) {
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
    const QString name = m_currentBase;
    if (!Dialogs::question(
            this, u"подтвердите"_s, u"Вы уверены, что хотите удалить базу данных под названием \""_s + name + u"\""_s))
        return;
    // The file goes before the catalogue's entry, so a failed deletion leaves the base listed and
    // current.
    WordEditor::deleteBase(WordEditor::baseFile(name));
    // Display names are compared exactly: another base may differ only in letter case.
    const qsizetype row = m_catalogue->names().indexOf(name);
    if (row >= 0)
        m_catalogue->removeAt(row);
    // The first base left in the catalogue becomes the current one, whichever place the deleted
    // one had.
    setCurrentBase(m_catalogue->count() > 0 ? m_catalogue->name(0) : QString());
    ReloadEditorList();
}

void EditorArea::ToolButton14Click()
{
    const QString text = Dialogs::inputBox(this, u"Поиск во всех базах"_s, u"Введите проверяемое слово"_s, {});
    if (text.isEmpty())
        return;
    // Kept outside the block so that the busy cursor is gone before the answer is shown.
    bool found = false;
    {
        const BusyCursor busy(this);
        // Throws when a listed base has no file and no earlier one held the word; neither answer
        // is given then.
        found = WordEditor::anyBaseHolds(m_catalogue->names(), text);
    }
    if (found)
        Dialogs::notice(this, u"Такое слово уже есть"_s);
    else
        Dialogs::notice(this, u"Такого слова нет ни в одной базе!\n\rМожете добавить"_s);
}

void EditorArea::ToolButton16Click()
{
    // The name comes first, because showUnusedWords() takes its filter from it: with a base's name
    // still set, only lines beginning with a class code would be shown.
    setCurrentBase(unusedWordsName);
    showUnusedWords();
    // A class button would call ReloadEditorList(), which looks for a base file under the current
    // name, here the pseudo name. This comes last, so a failed read leaves the buttons as they
    // were.
    setClassButtonsEnabled(false);
}
