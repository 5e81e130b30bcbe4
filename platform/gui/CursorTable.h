#pragma once

#include <QCursor>
#include <QHash>
#include <QList>
#include <QObject>

class QTimer;
class QWidget;

// The program's table of cursors by number. Start-up registers the animated cursors from their
// files, and every window's controls choose a cursor by number. An animated cursor runs on one
// timer that steps through its sequence at the file's rates and shows the current picture on
// every widget using it (and as the application's cursor while it is the override cursor). A
// number that is not registered shows the standard arrow.
class CursorTable : public QObject
{
    Q_OBJECT

public:
    // Cursors are made at this size, the system's default cursor size.
    static constexpr int cursorSize = 32;

    explicit CursorTable(QObject *parent = nullptr);
    ~CursorTable() override;

    // The program's table, which lives as long as the application object. It stays one table for
    // the process, as the application's override cursor it drives is one: start-up registers the
    // cursors in it once (the main window's registerCursors()) and every dialog, created at any time
    // by any area, shows the same animated pictures on the same timer.
    static CursorTable &instance();

    // Loads an animated cursor (or a plain cursor) file under the number. False, with the number
    // left unregistered, when the file does not load.
    bool registerAnimatedCursor(int number, const QString &aniPath);
    bool isRegistered(int number) const;

    // The widget shows cursor number from now on, until it is given another one or destroyed.
    void applyCursor(QWidget *widget, int number);

    // The application shows cursor number over every window until restoreOverrideCursor().
    // Calls nest like QGuiApplication's override cursors.
    void setOverrideCursor(int number);
    void restoreOverrideCursor();

    // The picture cursor number shows right now: the current step of an animated cursor, the
    // arrow for a number not registered.
    QCursor cursor(int number) const;
    // Whether the cursor's timer runs: it does while some widget or the override uses it and the
    // cursor has more than one step.
    bool isAnimating(int number) const;

signals:
    // Cursor number has moved on to the picture of its next step.
    void stepped(int number);

private:
    struct Animated
    {
        QList<QCursor> frames;
        QList<int> stepFrames;
        QList<int> stepMs;
        int step = 0;
        QTimer *timer = nullptr;
    };

    void advance(int number);
    void show(int number);
    void updateTimer(int number);
    bool isInUse(int number) const;
    void forget(QWidget *widget);
    void unregister(int number);

    QHash<int, Animated> m_cursors;
    QHash<QWidget *, int> m_widgets;
    QList<int> m_overrides;
};
