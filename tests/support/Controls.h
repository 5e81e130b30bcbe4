#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

// A control of a window by its name; a missing control ends the test run, since every test
// after it would only fail the same way.
template<typename T = QWidget>
T *child(const QObject *parent, const QString &name)
{
    T *widget = parent->findChild<T *>(name);
    if (!widget)
        qFatal("no control %s of the type asked for", qPrintable(name));
    return widget;
}

template<typename T = QWidget>
T *child(const QObject &parent, const QString &name)
{
    return child<T>(&parent, name);
}

// The texts of a list view's rows, in order.
inline QStringList rowTexts(const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, 0).data().toString());
    return texts;
}

// The check state of each row of a list view, in order.
inline QList<Qt::CheckState> rowChecks(const QAbstractItemView *view)
{
    const QAbstractItemModel *model = view->model();
    QList<Qt::CheckState> checks;
    for (int row = 0; row < model->rowCount(); ++row)
        checks.append(Qt::CheckState(model->index(row, 0).data(Qt::CheckStateRole).toInt()));
    return checks;
}

// Checks or unchecks a row as a click on its check box does.
inline void setRowChecked(QAbstractItemView *view, int row, bool checked)
{
    view->model()->setData(view->model()->index(row, 0), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

// The catalogue of bases as the generator area shows it.
inline QAbstractItemView *catalogueView(const QObject &window)
{
    return child<QAbstractItemView>(window, QStringLiteral("CheckListBox1"));
}

// Types the text key by key into the widget, as the user does (Cyrillic letters included).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}
