/*
 * Batches chart writes: schedule keeps the latest copy and restarts a single-shot timer, whose
 * timeout calls writePending. writePending hands the copy to the writer, then either clears it and
 * sets the state to saved, or keeps it and records failed with the error text. flush and
 * dropPending serve the editor's departure. failureAdvice turns a failure into advice about the
 * folder or its disk.
 */
#include "editor/ChartAutosave.h"

#include "chart/ChartDocumentStore.h"
#include "core/ErrorText.h"
#include "core/LogCategories.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <exception>
#include <utility>

namespace brisola {

// An empty Writer is replaced by ChartDocumentStore::save.
ChartAutosave::ChartAutosave(Writer writer, QObject *parent)
    : QObject(parent), m_writer(writer ? std::move(writer) : Writer(&ChartDocumentStore::save))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { writePending(); });
}

void ChartAutosave::schedule(ChartDocument copy, QUrl location)
{
    // setState emits only on a change, so a run of quick edits emits stateChanged once.
    setState({State::Case::saving, {}});
    m_pending = std::move(copy);
    m_location = std::move(location);
    m_timer.start(); // restarting drops the wait of the previous change
}

bool ChartAutosave::writePending()
{
    // After a direct call no timed write follows, so a copy that failed is retried only on the
    // next call.
    m_timer.stop();
    if (!m_pending)
        return true;
    try {
        m_writer(*m_pending, m_location);
    } catch (...) {
        // The copy stays pending, so closing tries again; the next change replaces it.
        setState({State::Case::failed,
                  errorText(std::current_exception(), QStringLiteral("An unknown error occurred."))});
        return false;
    }
    // The copy is dropped only after the writer has returned without throwing.
    m_pending.reset();
    setState({State::Case::saved, {}});
    return true;
}

void ChartAutosave::dropPending()
{
    m_timer.stop();
    m_pending.reset();
}

void ChartAutosave::flush(const char *when)
{
    if (!m_pending)
        return;
    // `when` completes the sentence: "before closing" gives "The chart could not be saved before
    // closing: …".
    if (!writePending())
        qCWarning(chartEditorLog).noquote()
            << QStringLiteral("The chart could not be saved %1: %2").arg(QLatin1String(when), m_state.text);
}

void ChartAutosave::setState(State state)
{
    // State compares both the case and the text, so a second failure with another text still
    // emits.
    if (m_state == state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

QString ChartAutosave::stateText() const
{
    switch (m_state.state) {
    case State::Case::saving:
        return QStringLiteral("saving");
    case State::Case::saved:
        return QStringLiteral("saved");
    case State::Case::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString ChartAutosave::errorMessage() const
{
    if (m_state.state != State::Case::failed)
        return {};
    return QStringLiteral("The chart could not be saved: %1").arg(m_state.text);
}

QString ChartAutosave::failureAdvice() const
{
    if (m_state.state != State::Case::failed)
        return {};
    const QString folder = QFileInfo(m_location.toLocalFile()).absolutePath();
    // A folder that no longer exists is measured on its parent, so its disk can still be read.
    const QStorageInfo storage(QFileInfo(folder).exists() ? folder : QFileInfo(folder).absolutePath());
    // -1 stands for unknown free space and skips the full-disk test.
    return failureAdvice(QDir::toNativeSeparators(folder), storage.isValid() ? storage.bytesAvailable() : -1);
}

QString ChartAutosave::failureAdvice(const QString &folder, qint64 freeBytes)
{
    const QFileInfo info(folder);
    // A missing or read-only folder is reported whatever the disk holds, since no amount of space
    // would help.
    if (!info.isDir() || !info.isWritable())
        return QStringLiteral("The folder “%1” cannot be written to. Check that it still exists and that "
                              "you may write to it (its permissions), then try again.")
            .arg(folder);
    // A chart file is a few hundred kilobytes at most; less than a mebibyte left is a full disk.
    if (freeBytes >= 0 && freeBytes < 1024 * 1024)
        return QStringLiteral("The disk that holds the folder “%1” is full. Free some space on it, then "
                              "try again.")
            .arg(folder);
    // Example: 512 KiB free gives the full-disk text, while -1 or 2 MiB free reach this general
    // advice.
    return QStringLiteral("Nothing could be written into the folder “%1”. Free some space on its disk, or "
                          "check that you may write to it (its permissions), then try again.")
        .arg(folder);
}

} // namespace brisola
