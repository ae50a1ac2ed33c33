/*
 * Runs one section analysis at a time, shows its progress as a status string, and passes the
 * sections it finds to the applier. `start` bumps a generation counter and launches `run`, which
 * sends progress, the result or the failure back through the `on…` handlers. Each handler checks
 * the generation and the closed flag, so stale results and results that arrive after close are
 * dropped. A set status means an analysis is running. `anchored` is a separate pure helper that
 * places found sections on the chart's beats.
 */
#include "editor/ChartSectionAnalysis.h"

#include "core/ErrorText.h"
#include "core/UuidText.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <utility>

namespace brisola {

ChartSectionAnalysis::ChartSectionAnalysis(Applier apply, QObject *parent)
    : QObject(parent), m_apply(std::move(apply))
{}

void ChartSectionAnalysis::start(Analyzer analyzer)
{
    // A set status means a run is in progress, so a second start is ignored.
    if (m_status || m_closed)
        return;
    // The previous error is cleared, and the status is set before the job begins, so `isRunning`
    // is true at once.
    setError(std::nullopt);
    setStatus(QStringLiteral("Listening…"));
    // Callbacks from any earlier run carry an older number and no longer match.
    const quint64 generation = ++m_generation;
    // Not kept: the job runs to its end; what arrives after close is dropped.
    run(QPointer<ChartSectionAnalysis>(this), std::move(analyzer), generation);
}

void ChartSectionAnalysis::close()
{
    m_closed = true;
}

QCoro::Task<> ChartSectionAnalysis::run(QPointer<ChartSectionAnalysis> analysis, Analyzer analyzer,
                                        quint64 generation)
{
    // Only the guarded pointer lives across the wait: a closed or destroyed analysis is never touched.
    QList<EngineSection> found;
    QString failure;
    bool ok = false;
    try {
        // The report captures the guarded pointer and the generation, so a report after
        // destruction, or from an older run, does nothing.
        EngineProgressFn report = [analysis, generation](const EngineProgress &step) {
            if (analysis)
                analysis->onProgress(generation, step.status);
        };
        QCoro::Task<QList<EngineSection>> job = analyzer(std::move(report));
        found = co_await std::move(job);
        // `ok` is set only when the await returned without throwing, which tells the handlers
        // below which outcome to deliver.
        ok = true;
    } catch (...) {
        failure = errorText(std::current_exception(), QStringLiteral("An unknown error occurred."));
    }
    // If the analysis was destroyed during the wait, the outcome is dropped.
    if (!analysis)
        co_return;
    if (ok)
        analysis->onFinished(generation, found);
    else
        analysis->onFailed(generation, failure);
}

void ChartSectionAnalysis::onProgress(quint64 generation, const QString &status)
{
    // A report may come just after the job returned; only the running analysis shows one.
    if (m_closed || generation != m_generation || !m_status)
        return;
    setStatus(status);
}

void ChartSectionAnalysis::onFinished(quint64 generation, const QList<EngineSection> &found)
{
    if (m_closed || generation != m_generation)
        return;
    // The error is updated before the status is cleared, so listeners that see the run end already
    // find its message.
    setError(m_apply(found));
    setStatus(std::nullopt);
}

void ChartSectionAnalysis::onFailed(quint64 generation, const QString &text)
{
    if (m_closed || generation != m_generation)
        return;
    setStatus(std::nullopt);
    setError(text);
}

std::variant<std::vector<ChartSection>, QString>
ChartSectionAnalysis::anchored(const QList<EngineSection> &found, const std::vector<ResolvedChartBeat> &beats)
{
    if (found.isEmpty())
        return QStringLiteral("No sections were heard in this audio.");
    std::vector<ResolvedChartBeat> candidates;
    // Only downbeats are candidates; when the chart has none, every beat is used.
    std::copy_if(beats.begin(), beats.end(), std::back_inserter(candidates),
                 [](const ResolvedChartBeat &beat) { return beat.isDownbeat; });
    if (candidates.empty())
        candidates = beats;
    if (candidates.empty())
        return QStringLiteral("This chart has no beat grid, so the sections cannot be anchored.");

    std::vector<ChartSection> made;
    for (const EngineSection &section : found) {
        // Candidates are in time order and only a strictly nearer one replaces, so ties keep the earlier.
        const ResolvedChartBeat *anchor = &candidates.front();
        for (const ResolvedChartBeat &beat : candidates) {
            if (std::abs(beat.time - section.start) < std::abs(anchor->time - section.start))
                anchor = &beat;
        }
        const bool taken = std::any_of(made.begin(), made.end(), [&](const ChartSection &s) {
            return s.measureID == anchor->measureID;
        });
        // When two sections land on the same measure, only the first in `found` order is kept,
        // each with a fresh UUID.
        if (!taken)
            made.push_back(ChartSection{newUuid(), anchor->measureID, section.title});
    }
    return made;
}

void ChartSectionAnalysis::setStatus(const std::optional<QString> &status)
{
    // Unchanged values emit nothing, so listeners are not woken for no change.
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void ChartSectionAnalysis::setError(const std::optional<QString> &text)
{
    if (m_error == text)
        return;
    m_error = text;
    emit errorChanged();
}

} // namespace brisola
