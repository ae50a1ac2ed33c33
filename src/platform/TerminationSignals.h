#pragma once

#include <QObject>

class QSocketNotifier;

namespace brisola {

// SIGTERM (a logout), SIGINT (Ctrl+C in a terminal) and SIGHUP (a closed terminal) as a Qt signal
// on the main thread, so the application can end them the way File ▸ Quit ends. The handler only
// writes the signal's number to a socket pair that a notifier here reads. A signal the process
// inherited as ignored (nohup) stays ignored. One instance at a time.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // The handlers stay: a signal arriving while the application winds down is written and dropped.
    ~TerminationSignals() override;

signals:
    // For every signal received; ending the application twice must be harmless to the receiver.
    void received(int signal);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace brisola
