#pragma once

#include <QString>

#include <functional>

namespace brisola {

// One progress report of an engine job. Values travel unchanged: the receiver keeps them
// monotone or bounded if it needs to.
struct EngineProgress {
    double fraction = 0;
    QString status;
    int step = 0;

    bool operator==(const EngineProgress &) const = default;
};

// Called on the main thread; may be called once more just after the job has returned.
using EngineProgressFn = std::function<void(const EngineProgress &)>;

} // namespace brisola
