#pragma once

#include "chart/ChartDocument.h"
#include "engine/EngineProgress.h"
#include "engine/EngineSection.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace brisola {

// Asks the analysis engine for the sections of a chart's song, one request at a time, shows its
// progress and hands what was found to the chart. Once closed, late results are dropped. Main
// thread only.
class ChartSectionAnalysis : public QObject {
    Q_OBJECT

public:
    // Starts the engine's section analysis of the song, reporting its progress.
    using Analyzer = std::function<QCoro::Task<QList<EngineSection>>(EngineProgressFn)>;
    // Puts the found sections into the chart: none when done, else the message to show.
    using Applier = std::function<std::optional<QString>(const QList<EngineSection> &)>;

    explicit ChartSectionAnalysis(Applier apply, QObject *parent = nullptr);

    // Starts an analysis unless one is running or this was closed.
    void start(Analyzer analyzer);
    // What arrives after this is dropped.
    void close();

    bool isRunning() const { return m_status.has_value(); }
    QString status() const { return m_status.value_or(QString()); }
    QString error() const { return m_error.value_or(QString()); }

    // Each found section at the downbeat nearest its start (any beat when the chart has no
    // downbeats), one per measure, the earlier first; else the message why none can be placed.
    static std::variant<std::vector<ChartSection>, QString>
    anchored(const QList<EngineSection> &found, const std::vector<ResolvedChartBeat> &beats);

signals:
    void statusChanged();
    void errorChanged();

private:
    static QCoro::Task<> run(QPointer<ChartSectionAnalysis> analysis, Analyzer analyzer, quint64 generation);
    void onProgress(quint64 generation, const QString &status);
    void onFinished(quint64 generation, const QList<EngineSection> &found);
    void onFailed(quint64 generation, const QString &text);
    void setStatus(const std::optional<QString> &status);
    void setError(const std::optional<QString> &text);

    Applier m_apply;
    std::optional<QString> m_status;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    bool m_closed = false;
};

} // namespace brisola
