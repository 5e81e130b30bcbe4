/*
 * Keeps animated cursors by number and steps them wherever they are shown, on widgets or as the
 * application's override cursor. Each cursor has its own timer, which advance() moves to the next
 * step, and show() then hands the new picture to its users. Whatever changes who uses a number
 * must call updateTimer() afterwards, so that timers run only for cursors in use with more than
 * one step.
 */
#include "platform/gui/CursorTable.h"

#include "platform/media/AniReader.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// A frame at the table's cursor size, its hotspot moved along when it is scaled.
QCursor makeCursor(const CursorFrame &frame)
{
    const int size = CursorTable::cursorSize;
    QImage image = frame.image;
    QPoint hotspot = frame.hotspot;
    if (image.size() != QSize(size, size)) {
        // The hotspot scales with the picture: in an image twice the cursor size, x 20 becomes 10.
        // Multiplying before dividing keeps the integer result from dropping to zero.
        hotspot = QPoint(hotspot.x() * size / image.width(), hotspot.y() * size / image.height());
        image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return QCursor(QPixmap::fromImage(image), hotspot.x(), hotspot.y());
}

} // namespace

CursorTable::CursorTable(QObject *parent)
    : QObject(parent)
{ }

CursorTable::~CursorTable()
{
    // The program's table is destroyed with the application object, when no override cursor is left.
    if (QCoreApplication::instance()) {
        for (qsizetype i = 0; i < m_overrides.size(); ++i)
            QGuiApplication::restoreOverrideCursor();
    }
}

CursorTable &CursorTable::instance()
{
    // The pointer turns null when the application object deletes the table, so a later application
    // object gets a new one.
    static QPointer<CursorTable> table;
    if (!table)
        table = new CursorTable(QCoreApplication::instance());
    return *table;
}

bool CursorTable::registerAnimatedCursor(int number, const QString &aniPath)
{
    const AniCursor loaded = AniReader::readFile(aniPath, cursorSize);
    if (!loaded.isValid()) {
        // A failed load also drops the cursor registered under this number before.
        unregister(number);
        return false;
    }
    Animated cursor;
    for (const CursorFrame &frame : loaded.frames)
        cursor.frames.append(makeCursor(frame));
    for (const AniCursor::Step &step : loaded.steps) {
        cursor.stepFrames.append(step.frame);
        cursor.stepMs.append(step.displayMs);
    }
    auto existing = m_cursors.find(number);
    if (existing != m_cursors.end()) {
        // The timer is carried over to the new entry, as its connection looks the cursor up by
        // number and stays right.
        cursor.timer = existing->timer;
        existing->timer = nullptr;
        *existing = cursor;
    } else {
        cursor.timer = new QTimer(this);
        cursor.timer->setObjectName(u"cursorTimer%1"_s.arg(number));
        // Single shot, because each step may have its own display time.
        cursor.timer->setSingleShot(true);
        connect(cursor.timer, &QTimer::timeout, this, [this, number] { advance(number); });
        m_cursors.insert(number, cursor);
    }
    // updateTimer() leaves a running timer alone, so the old cursor's time must be ended here for
    // the new one's to count.
    m_cursors[number].timer->stop();
    show(number);
    updateTimer(number);
    return true;
}

bool CursorTable::isRegistered(int number) const
{
    return m_cursors.contains(number);
}

void CursorTable::applyCursor(QWidget *widget, int number)
{
    if (!widget)
        return;
    const auto previous = m_widgets.constFind(widget);
    const bool known = previous != m_widgets.constEnd();
    // Read before the insert below, which overwrites the value and may invalidate the iterator.
    const int previousNumber = known ? previous.value() : 0;
    if (!known)
        connect(widget, &QObject::destroyed, this, [this, widget] { forget(widget); });
    m_widgets.insert(widget, number);
    widget->setCursor(cursor(number));
    // The widget may have been the last user of its former number, whose timer then stops.
    if (known && previousNumber != number)
        updateTimer(previousNumber);
    updateTimer(number);
}

void CursorTable::setOverrideCursor(int number)
{
    m_overrides.append(number);
    QGuiApplication::setOverrideCursor(cursor(number));
    updateTimer(number);
}

void CursorTable::restoreOverrideCursor()
{
    if (m_overrides.isEmpty())
        return;
    // Taken off the list first, so that updateTimer() no longer counts this use.
    const int number = m_overrides.takeLast();
    QGuiApplication::restoreOverrideCursor();
    updateTimer(number);
}

QCursor CursorTable::cursor(int number) const
{
    const auto it = m_cursors.constFind(number);
    if (it == m_cursors.constEnd())
        return QCursor(Qt::ArrowCursor);
    // A step names a frame, and frames may repeat: with step frames 0, 1, 2, 1, step 3 shows frame
    // 1.
    return it->frames.at(it->stepFrames.at(it->step));
}

bool CursorTable::isAnimating(int number) const
{
    const auto it = m_cursors.constFind(number);
    return it != m_cursors.constEnd() && it->timer->isActive();
}

void CursorTable::advance(int number)
{
    auto it = m_cursors.find(number);
    if (it == m_cursors.end())
        return;
    // After the last step comes the first: with three steps, 2 is followed by 0.
    it->step = (it->step + 1) % int(it->stepFrames.size());
    show(number);
    updateTimer(number);
    emit stepped(number);
}

// Shows the current picture of the cursor wherever it is in use.
void CursorTable::show(int number)
{
    const QCursor current = cursor(number);
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        if (it.value() == number)
            it.key()->setCursor(current);
    }
    // Only the topmost override can be changed, as changeOverrideCursor() acts on the top of the
    // application's stack.
    if (!m_overrides.isEmpty() && m_overrides.last() == number)
        QGuiApplication::changeOverrideCursor(current);
}

void CursorTable::updateTimer(int number)
{
    auto it = m_cursors.find(number);
    if (it == m_cursors.end())
        return;
    if (it->stepFrames.size() < 2 || !isInUse(number)) {
        it->timer->stop();
        return;
    }
    // A step already under way keeps its remaining time when another widget starts to use the
    // cursor.
    if (!it->timer->isActive())
        it->timer->start(it->stepMs.at(it->step));
}

bool CursorTable::isInUse(int number) const
{
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        if (it.value() == number)
            return true;
    }
    // Overrides covered by later ones count as well, so their animation goes on underneath.
    return m_overrides.contains(number);
}

void CursorTable::forget(QWidget *widget)
{
    const auto it = m_widgets.constFind(widget);
    if (it == m_widgets.constEnd())
        return;
    // Read before the erase, which invalidates the iterator. The widget is being destroyed, so its
    // pointer serves only as a key.
    const int number = it.value();
    m_widgets.erase(it);
    updateTimer(number);
}

void CursorTable::unregister(int number)
{
    auto it = m_cursors.find(number);
    if (it == m_cursors.end())
        return;
    delete it->timer;
    m_cursors.erase(it);
    // With the entry gone, cursor() gives the arrow, which replaces the picture on the widgets.
    // They stay listed under the number, so registering it again gives them the new cursor.
    show(number);
}
