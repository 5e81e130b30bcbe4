/*
 * Holds the state a run displays and signals its changes, keeping the gauge's progress between -1
 * and its maximum. Step changes and gauge changes each have one signal without values, so a
 * listener reads the state back. Transfer events move the gauge in a way that depends on the
 * highlighted step, which therefore has to be set before the transfer begins.
 */
#include "sync/SyncProgress.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

const QStringList &SyncProgress::stepCaptions()
{
    // Indexed by the Step values, so the order here has to follow that enum.
    static const QStringList captions = { u"Соединение"_s, u"Загрузка масок"_s, u"Синхронизация масок"_s,
        u"Разгрузка масок"_s, u"Подготовка к синхронизации баз"_s, u"Получение списка баз"_s, u"Загрузка баз"_s,
        u"синхронизация баз"_s, u"Разгрузка баз"_s, u"Проверка обновления"_s, u"Завершение"_s };
    return captions;
}

SyncProgress::SyncProgress(QObject *parent)
    : QObject(parent)
{ }

void SyncProgress::setDone(int step, bool done)
{
    // at() throws for a step outside 0 to 10, which also covers the unchecked index below.
    if (m_done.at(size_t(step)) == done)
        return;
    m_done[size_t(step)] = done;
    emit stepsChanged();
}

void SyncProgress::clearMarks()
{
    m_done.fill(false);
    emit stepsChanged();
}

void SyncProgress::highlight(int step)
{
    if (m_highlighted == step)
        return;
    m_highlighted = step;
    emit stepsChanged();
}

void SyncProgress::advanceTo(int step)
{
    // The step has to be 1 or more: for 0 this would ask for step -1, and setDone() throws.
    setDone(step - 1);
    highlight(step);
    setProgress(0);
}

void SyncProgress::setMaximum(qint64 maximum)
{
    // The maximum never falls below -1, which keeps the bounds of the clamp in setProgress() in
    // order. With progress 60, a new maximum of 40 brings the progress down to 40.
    m_maximum = std::max(maximum, gaugeMinimum);
    m_progress = std::min(m_progress, m_maximum);
    emit gaugeChanged();
}

void SyncProgress::setProgress(qint64 progress)
{
    m_progress = std::clamp(progress, gaugeMinimum, m_maximum);
    emit gaugeChanged();
}

void SyncProgress::takeState(const SyncProgress &other)
{
    m_done = other.m_done;
    m_highlighted = other.m_highlighted;
    emit stepsChanged();
    m_maximum = other.m_maximum;
    m_progress = other.m_progress;
    m_transferMark = other.m_transferMark;
    emit gaugeChanged();
}

void SyncProgress::replaceLog(const QString &text)
{
    m_log = text;
    emit logReplaced(text);
}

void SyncProgress::appendLog(const QString &line)
{
    // The break goes before a line, not after it, so the log neither starts nor ends with one of
    // its own; the signal carries the bare line.
    if (!m_log.isEmpty())
        m_log += u'\n';
    m_log += line;
    emit logAppended(line);
}

void SyncProgress::packetReceived(qint64 bytesTotal, qint64 bytesReceived)
{
    switch (m_highlighted) {
    case MasksDownload:
        setMaximum(bytesTotal);
        setProgress(bytesReceived);
        break;
    case UpdateCheck:
        // The byte count is a running total for the file, so only the part beyond the mark is
        // added. From progress 500 and mark 0, totals of 200 and then 350 give 700 and then 850,
        // if the maximum allows. The mark has to return to 0 before another file's count starts.
        setProgress(m_progress + bytesReceived - m_transferMark);
        m_transferMark = bytesReceived;
        break;
    default:
        break;
    }
}

void SyncProgress::packetSent(qint64 bytesTotal, qint64 bytesSent)
{
    switch (m_highlighted) {
    case MasksUpload:
        setMaximum(bytesTotal);
        setProgress(bytesSent);
        break;
    case BasesUpload:
        setProgress(m_progress + bytesSent - m_transferMark);
        m_transferMark = bytesSent;
        break;
    default:
        break;
    }
}
