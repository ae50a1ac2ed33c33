#pragma once

#include <QCoro/QCoroTask>

namespace brisola {

// Tasks finished as they are made, for calls that have nothing to wait for.
inline QCoro::Task<> readyTask()
{
    co_return;
}

inline QCoro::Task<bool> readyResult(bool value)
{
    co_return value;
}

} // namespace brisola
