#pragma once

#include "TestTimeLimit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <functional>

namespace brisola::test {

// Runs the event loop until the condition holds or the time is up; returns whether it held. Without
// a bound of the product's own (a helper's limit, an engine's timeout), a wait for something that
// must happen lasts as long as the test may: on a busy machine a process, a page or a decode can
// take many times its usual time, and a shorter guess only makes the test fail there.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = testTimeLimitMs())
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace brisola::test
