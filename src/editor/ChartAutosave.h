#pragma once

#include "chart/ChartDocument.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

namespace brisola {

// Writes the chart file half a second after the last change: the copy taken at a change waits
// until it is on disk, a failed write keeps it for the next try and says why. Main thread only.
class ChartAutosave : public QObject {
    Q_OBJECT

public:
    struct State {
        enum class Case { saving, saved, failed };
        Case state = Case::saved;
        QString text; // the failure, for failed
        bool operator==(const State &) const = default;
    };

    // Writes one chart file, throwing on failure; ChartDocumentStore::save unless a test hands in its own.
    using Writer = std::function<void(const ChartDocument &, const QUrl &)>;

    static constexpr int delayMs = 500;

    explicit ChartAutosave(Writer writer = {}, QObject *parent = nullptr);

    // Keeps this copy for `location` and restarts the wait; the state turns to saving.
    void schedule(ChartDocument copy, QUrl location);
    // Writes the pending copy at once. True when it is on disk (or nothing was pending).
    bool writePending();
    // The user leaves without the changes that could not be written.
    void dropPending();
    bool hasPending() const { return m_pending.has_value(); }
    // Writes a pending copy before the editor goes; a failure can only be logged then.
    void flush(const char *when);

    State state() const { return m_state; }
    QString stateText() const;
    QString errorMessage() const;
    // After a failed write: the folder that could not be written and what to do about it.
    QString failureAdvice() const;
    // Whether the folder can be written at all, else whether its disk is full.
    static QString failureAdvice(const QString &folder, qint64 freeBytes);

signals:
    void stateChanged();

private:
    void setState(State state);

    Writer m_writer;
    QTimer m_timer;
    std::optional<ChartDocument> m_pending;
    QUrl m_location;
    State m_state;
};

} // namespace brisola
