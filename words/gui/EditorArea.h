#pragma once

// Panel2, the word base editor: the word list ListBox1 and the tool bar ToolBar1 with the class
// buttons ToolButton1-ToolButton5, the base menu ToolButton7/PopupMenu1 and the commands
// ToolButton9, 10, 17, 12, 13, 14 and 16.

#include "words/WordLine.h"
#include "words/WordListModel.h"

#include <QFrame>
#include <QString>

class BaseCatalogue;
class QButtonGroup;
class QListView;
class QMenu;
class QToolBar;
class QToolButton;

class EditorArea : public QFrame
{
    Q_OBJECT

public:
    explicit EditorArea(BaseCatalogue *catalogue, QWidget *parent = nullptr);

    // The base the editor shows: a display name, or "?DONTUSED?" while the unused-words list is
    // shown. The base button's tooltip shows it.
    const QString &currentBase() const { return m_currentBase; }
    void setCurrentBase(const QString &name);

    // Handlers.
    void ReloadEditorList();
    void ToolButton1Click();
    void PopupMenu1Popup();
    void BaseSelect(const QString &name);
    void ToolButton9Click();
    void ToolButton10Click();
    void ToolButton17Click();
    void ToolButton12Click();
    void ToolButton13Click();
    void ToolButton14Click();
    void ToolButton16Click();

private:
    void createControls();
    bool unusedWordsShown() const;
    WordClass currentClass() const;
    QString selectedWord() const;
    // The word list's filter in the current mode and class.
    WordListModel::Filter listFilter() const;
    void showUnusedWords();
    // The word list follows a change made to the file it shows; its selection is lost.
    void followEdit(const LineFileEdit &edit);
    void setClassButtonsEnabled(bool enabled);

    BaseCatalogue *m_catalogue;
    QString m_currentBase;

    QListView *ListBox1 = nullptr;
    WordListModel *m_wordList = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QButtonGroup *m_classButtons = nullptr;
    QToolButton *ToolButton1 = nullptr;
    QToolButton *ToolButton2 = nullptr;
    QToolButton *ToolButton3 = nullptr;
    QToolButton *ToolButton4 = nullptr;
    QToolButton *ToolButton5 = nullptr;
    QToolButton *ToolButton7 = nullptr;
    QToolButton *ToolButton9 = nullptr;
    QToolButton *ToolButton10 = nullptr;
    QToolButton *ToolButton17 = nullptr;
    QToolButton *ToolButton12 = nullptr;
    QToolButton *ToolButton13 = nullptr;
    QToolButton *ToolButton14 = nullptr;
    QToolButton *ToolButton16 = nullptr;
    QMenu *PopupMenu1 = nullptr;
};
