#include "platform/gui/KeyboardHabits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>

KeyboardHabits::KeyboardHabits(QWidget *window)
    : QObject(window)
    , m_window(window)
{ }

void KeyboardHabits::install(QWidget *window)
{
    if (window->findChild<KeyboardHabits *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    window->installEventFilter(new KeyboardHabits(window));
}

bool KeyboardHabits::eventFilter(QObject *watched, QEvent *event)
{
    // A key that the focused control did not take comes up to its window.
    if (watched != m_window || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || modifiers != Qt::NoModifier)
        return false;
    auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    // Check boxes and radio buttons keep Space as their only key.
    if (!button || button->window() != m_window || !button->isEnabled() || qobject_cast<QCheckBox *>(button)
        || qobject_cast<QRadioButton *>(button))
        return false;
    button->click();
    return true;
}
