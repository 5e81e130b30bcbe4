#pragma once

#include <QObject>
#include <QString>
#include <QTest>
#include <QWidget>

// A control of a window by its name; a missing control ends the test run, since every test
// after it would only fail the same way.
template<typename T = QWidget>
T *child(const QObject *parent, const QString &name)
{
    T *widget = parent->findChild<T *>(name);
    if (!widget)
        qFatal("no control %s", qPrintable(name));
    return widget;
}

template<typename T = QWidget>
T *child(const QObject &parent, const QString &name)
{
    return child<T>(&parent, name);
}

// Types the text key by key into the widget, as the user does (Cyrillic letters included).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}
