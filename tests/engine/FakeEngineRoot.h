#pragma once

#include "engine/EngineClient.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace brisola::test {

// A temporary engine root whose "scripts/BZRunServer.sh" starts the fake engine, so tests go
// through the real launch path. The fake reads "fake-engine.json" here on every request.
class FakeEngineRoot {
public:
    explicit FakeEngineRoot(const nlohmann::json &config = nlohmann::json::object());
    FakeEngineRoot(const FakeEngineRoot &) = delete;
    FakeEngineRoot &operator=(const FakeEngineRoot &) = delete;

    QString root() const { return m_dir.filePath(QStringLiteral("engine")); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    void setConfig(const nlohmann::json &config) const;
    // Root, log folder and ledger inside this temporary folder.
    EngineClient::Options options() const;

    std::vector<nlohmann::json> requests() const;
    std::vector<nlohmann::json> requests(const QString &method, const QString &path) const;
    // One record per engine process started here, in no particular order.
    std::vector<nlohmann::json> launches() const;
    nlohmann::json launchOf(qint64 pid) const;

    // An audio file of the given bytes inside the temporary folder.
    QString writeAudio(const QString &name, const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
};

QByteArray readAll(const QString &path);

namespace detail {
template <typename T> struct Outcome {
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    QEventLoop *loop = nullptr;
};

template <typename T> QCoro::Task<> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            outcome->value = co_await task;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}
} // namespace detail

// Runs the task to its end in a nested event loop and returns its value or rethrows its
// exception (QCoro::waitFor never returns when a task throws). Gives up after the time-out.
template <typename T> T runTask(QCoro::Task<T> task, int timeoutMs = 60'000)
{
    auto outcome = std::make_shared<detail::Outcome<T>>();
    auto collector = detail::collect(std::move(task), outcome);
    if (!outcome->done) {
        QEventLoop loop;
        outcome->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        outcome->loop = nullptr;
    }
    if (!outcome->done)
        throw std::runtime_error("the task did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome->value);
}
bool processAlive(qint64 pid); // exists and is not a zombie

} // namespace brisola::test
