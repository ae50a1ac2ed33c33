#pragma once

#include "library/EngineService.h"
#include "library/FilePanel.h"

#include <QByteArray>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <initializer_list>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace brisola::test {

inline void writeFile(const QString &path, const QByteArray &bytes = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A folder `name` under `root` holding empty files (or sub-folders, for names ending in "/").
inline QString makeFolder(const QString &root, const QString &name, const QStringList &entries)
{
    const QString folder = QDir(root).filePath(name);
    QDir().mkpath(folder);
    for (const QString &entry : entries) {
        if (entry.endsWith(u'/'))
            QDir().mkpath(QDir(folder).filePath(entry));
        else
            writeFile(QDir(folder).filePath(entry));
    }
    return folder;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A scripted engine: records every call, sends the prepared progress reports, and answers with the
// prepared result or error. A held render waits until released.
class FakeEngineService final : public EngineService {
public:
    struct RenderCall {
        QString audioPath, title, sheetType;
        bool bassChords = false;
    };

    int calls = 0;
    int stops = 0;
    std::vector<RenderCall> renders;
    std::vector<EngineProgress> reports; // sent, in order, by every job before it answers
    RenderedSheet sheet;
    std::map<QString, QString> stems;
    QList<EngineSection> sections;
    std::exception_ptr error; // thrown by the next job instead of answering
    bool hold = false;        // a render waits while this is set
    EngineProgressFn lastProgress;

    QCoro::Task<RenderedSheet> renderVelora(QString audioPath, QString title, QString sheetType,
                                            bool bassChords, EngineProgressFn progress) override
    {
        ++calls;
        renders.push_back({audioPath, title, sheetType, bassChords});
        QCoro::Task<> playing = play(progress);
        co_await std::move(playing);
        while (hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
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
    }
    void rethrow()
    {
        if (std::exception_ptr pending = std::exchange(error, nullptr))
            std::rethrow_exception(pending);
    }
};

// Runs the event loop until the task ends; its error comes back in `error` (QCoro::waitFor never
// returns from a task that throws).
template <class T> struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
};

template <class T> QCoro::Task<> settleInto(QCoro::Task<T> task, TaskOutcome<T> *outcome)
{
    try {
        outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
}

template <class T> TaskOutcome<T> runTask(QCoro::Task<T> task, int timeoutMs = 20000)
{
    TaskOutcome<T> outcome;
    auto settling = settleInto(std::move(task), &outcome);
    const bool settled = QTest::qWaitFor([&] { return outcome.finished; }, timeoutMs);
    Q_UNUSED(settled) // outcome.finished tells the caller
    return outcome;
}

inline QCoro::Task<bool> completing(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

inline TaskOutcome<bool> runTask(QCoro::Task<> task, int timeoutMs = 20000)
{
    return runTask(completing(std::move(task)), timeoutMs);
}

// An open panel that answers at once with a prepared choice.
class FakeFilePanel final : public FilePanel {
public:
    std::optional<QUrl> answer;
    int shown = 0;
    Request lastRequest;

    QCoro::Task<std::optional<QUrl>> chooseFile(Request request) override
    {
        ++shown;
        lastRequest = std::move(request);
        std::optional<QUrl> choice = answer; // co_return may move from what it is given
        co_return choice;
    }
};

} // namespace brisola::test
