#pragma once

#include "TestLoop.h"

#include <QEventLoop>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <stdexcept>

namespace brisola::test {

namespace detail {
inline QCoro::Task<void> settle(QCoro::Task<void> task, bool *done, std::exception_ptr *error,
                                QEventLoop *loop)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}
} // namespace detail

// Runs a real event loop (the web engine needs many quick round trips; a polling wait slows a
// page load to seconds) until the task ends, and rethrows its error. QCoro::waitFor of this QCoro
// version never returns when the task throws.
inline void runTask(QCoro::Task<void> task, int timeoutMs = testTimeLimitMs())
{
    bool done = false;
    std::exception_ptr error;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    auto settled = detail::settle(std::move(task), &done, &error, &loop);
    if (!done)
        loop.exec();
    if (!done)
        throw std::runtime_error("the task did not finish in time");
    if (error)
        std::rethrow_exception(error);
}

} // namespace brisola::test
