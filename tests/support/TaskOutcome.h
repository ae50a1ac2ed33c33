#pragma once

#include "TestLoop.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace brisola::test {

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

template <class T> TaskOutcome<T> runTask(QCoro::Task<T> task, int timeoutMs = testTimeLimitMs())
{
    TaskOutcome<T> outcome;
    auto settling = settleInto(std::move(task), &outcome);
    const bool settled = waitUntil([&] { return outcome.finished; }, timeoutMs);
    Q_UNUSED(settled) // outcome.finished tells the caller
    return outcome;
}

inline QCoro::Task<bool> completing(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

inline TaskOutcome<bool> runTask(QCoro::Task<> task, int timeoutMs = testTimeLimitMs())
{
    return runTask(completing(std::move(task)), timeoutMs);
}

} // namespace brisola::test
