#pragma once

#include "library/EngineService.h"

#include <QCoro/QCoroTimer>
#include <QList>
#include <QString>

#include <chrono>
#include <exception>
#include <map>
#include <utility>
#include <vector>

namespace brisola::test {

// A scripted engine: records every call, sends the prepared progress reports, and answers with the
// prepared result or error. While `hold` is set, every job waits after its reports until released.
class FakeEngineService final : public EngineService {
public:
    struct RenderCall {
        QString audioPath, title, sheetType;
        bool bassChords = false;
    };

    int calls = 0;
    int stops = 0;
    int sectionCalls = 0;
    int answered = 0; // jobs that got past their reports and hold and answered or threw
    std::vector<RenderCall> renders;
    std::vector<EngineProgress> reports; // sent, in order, by every job before it answers
    RenderedSheet sheet;
    std::map<QString, QString> stems;
    QList<EngineSection> sections;
    std::exception_ptr error; // thrown by the next job instead of answering
    bool hold = false;        // a job waits while this is set
    EngineProgressFn lastProgress;

    QCoro::Task<RenderedSheet> renderVelora(QString audioPath, QString title, QString sheetType,
                                            bool bassChords, EngineProgressFn progress) override
    {
        ++calls;
        renders.push_back({audioPath, title, sheetType, bassChords});
        QCoro::Task<> playing = play(progress);
        co_await std::move(playing);
        rethrow();
        RenderedSheet result = sheet;
        co_return result;
    }
    QCoro::Task<std::map<QString, QString>> separateStems(QString, EngineProgressFn progress) override
    {
        ++calls;
        QCoro::Task<> playing = play(progress);
        co_await std::move(playing);
        rethrow();
        std::map<QString, QString> result = stems;
        co_return result;
    }
    QCoro::Task<QList<EngineSection>> analyzeSections(QString, EngineProgressFn progress) override
    {
        ++calls;
        ++sectionCalls;
        QCoro::Task<> playing = play(progress);
        co_await std::move(playing);
        rethrow();
        QList<EngineSection> result = sections;
        co_return result;
    }
    QCoro::Task<> stopServer() override
    {
        ++calls;
        ++stops;
        co_return;
    }

private:
    // Reports come one turn of the event loop apart, as they would from a running job.
    QCoro::Task<> play(EngineProgressFn progress)
    {
        lastProgress = progress;
        const std::vector<EngineProgress> script = reports;
        for (const EngineProgress &report : script) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            if (progress)
                progress(report);
        }
        while (hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        ++answered;
    }
    void rethrow()
    {
        if (std::exception_ptr pending = std::exchange(error, nullptr))
            std::rethrow_exception(pending);
    }
};

} // namespace brisola::test
