#include "ui/PlayerBarRules.h"

#include <cmath>

namespace brisola {

QString PlayerBarRules::timeText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // Beyond ~68 years of audio the whole-second count no longer fits; such a value is nonsense
    // from a broken file, and showing the largest count beats undefined behaviour.
    constexpr double largest = 9.0e15;
    const long long whole = static_cast<long long>(std::trunc(std::min(seconds, largest)));
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

double PlayerBarRules::backTarget(double currentTime)
{
    const double target = currentTime - 10.0;
    return target < 0 ? 0 : target;
}

double PlayerBarRules::forwardTarget(double currentTime, double duration)
{
    const double target = currentTime + 10.0;
    return target < duration ? target : duration;
}

double PlayerBarRules::sliderMaximum(double duration)
{
    return std::isnan(duration) ? 1.0 : std::max(duration, 1.0);
}

} // namespace brisola
