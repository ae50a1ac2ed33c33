#pragma once

#include "chart/BrizProject.h"
#include "chart/ProjectStem.h"
#include "library/EngineService.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <vector>

namespace brisola {

// The engine requests about a transcription already in the library: its sections and its stems.
// They publish nothing; progress goes to the caller's callback, results and failures to the caller.
// A QObject only so that the screens holding it can tell when it is gone.
// Threads: main thread only; each request is a coroutine that resumes on the main thread after its
// await. The engine service must outlive the jobs.
class EngineJobs : public QObject {
    Q_OBJECT

public:
    explicit EngineJobs(EngineService *engine, QObject *parent = nullptr) : QObject(parent), m_engine(engine)
    {}

    // Throws the engine's renderFailed error, without contacting it, when there is no audio.
    QCoro::Task<QList<EngineSection>> analyzeSections(BrizProject project, EngineProgressFn progress);
    // Stores every stem as "Stems/<name>.wav" in the transcription folder and returns the four
    // known stems found there.
    QCoro::Task<std::vector<ProjectStem>> generateStems(BrizProject project, EngineProgressFn progress);
    // Stops the engine without waiting.
    void stop();

private:
    EngineService *m_engine;
};

} // namespace brisola
