#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

// What a synchronisation run shows while it goes: the eleven-step list with a check mark per step
// and one step highlighted, the gauge, the log, and the transfer mark (the part of the current
// file's bytes already added to the gauge). The run and the FTP client's events change it; the
// window follows its signals.
class SyncProgress : public QObject
{
    Q_OBJECT

public:
    static constexpr int stepCount = 11;
    // The steps by number.
    enum Step {
        Connection = 0,
        MasksDownload = 1,
        MasksMerge = 2,
        MasksUpload = 3,
        BasesPreparation = 4,
        BasesListing = 5,
        BasesDownload = 6,
        BasesMerge = 7,
        BasesUpload = 8,
        UpdateCheck = 9,
        Closing = 10,
    };
    static const QStringList &stepCaptions();

    explicit SyncProgress(QObject *parent = nullptr);

    using Marks = std::array<bool, stepCount>;
    bool isDone(int step) const { return m_done.at(size_t(step)); }
    const Marks &marks() const { return m_done; }
    void setDone(int step, bool done = true);
    void clearMarks();
    // The step under way; one at a time.
    int highlighted() const { return m_highlighted; }
    void highlight(int step);
    // Puts the check mark on the step before, highlights the step and sets the progress to 0.
    void advanceTo(int step);

    // The gauge's range starts at -1; a progress outside the range is clamped, and a maximum below
    // the progress lowers the progress to it.
    static constexpr qint64 gaugeMinimum = -1;
    qint64 maximum() const { return m_maximum; }
    qint64 progress() const { return m_progress; }
    void setMaximum(qint64 maximum);
    void setProgress(qint64 progress);
    void addProgress(qint64 amount) { setProgress(m_progress + amount); }
    void fillGauge() { setProgress(m_maximum); }

    qint64 transferMark() const { return m_transferMark; }
    void setTransferMark(qint64 mark) { m_transferMark = mark; }

    // The step list, the gauge and the transfer mark become the other's (not the log).
    void takeState(const SyncProgress &other);

    const QString &log() const { return m_log; }
    // The whole log becomes this text.
    void replaceLog(const QString &text);
    // A line at the end of the log.
    void appendLog(const QString &line);

    // The gauge during a transfer, by the highlighted step: in steps 1 and 3 it shows the one file's
    // progress, in steps 8 and 9 it grows by each block across all files.
    void packetReceived(qint64 bytesTotal, qint64 bytesReceived);
    void packetSent(qint64 bytesTotal, qint64 bytesSent);

signals:
    void stepsChanged();
    void gaugeChanged();
    void logReplaced(const QString &text);
    void logAppended(const QString &line);

private:
    Marks m_done {};
    int m_highlighted = 0;
    qint64 m_maximum = 100;
    qint64 m_progress = gaugeMinimum;
    qint64 m_transferMark = 0;
    QString m_log;
};
