#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the system's requests to stop (SIGTERM, as at the end of a desktop session, and SIGINT from
// a terminal) into an ordinary end of the program: the event loop ends, and the window's letter or
// synchronisation is cancelled and its thread ended as the window goes, so nothing is left
// half-written. The signal handler only writes a byte into a pipe, which the event loop reads.
// One per program.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

signals:
    void stopRequested();

private:
    void takeSignal();

    QSocketNotifier *m_notifier = nullptr;
};
