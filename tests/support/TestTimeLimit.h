#pragma once

#include <QtGlobal>

namespace brisola::test {

// The time one test may take, as its CTest entry declares it (BRISOLA_TEST_TIME_LIMIT, in seconds).
inline int testTimeLimitMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("BRISOLA_TEST_TIME_LIMIT", &ok);
    return ok && seconds > 0 ? seconds * 1000 : 120000;
}

} // namespace brisola::test
