#include "core/NumberText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace brisola {

namespace {

std::string shortest(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::string decimalText(double value)
{
    std::string text = shortest(value);
    if (text.find_first_of(".eEn") == std::string::npos) // 'n' covers inf/nan, which stay as they are
        text += ".0";
    return text;
}

std::string compactDecimalText(double value)
{
    // 2^63 is the first double outside int64; whole values inside print as integers.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9223372036854775808.0) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
        std::string text(buffer, result.ptr);
        return text == "-0" ? "0" : text;
    }
    return shortest(value);
}

std::optional<double> parseCNumber(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    switch (text.front()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return std::nullopt;
    default:
        break;
    }
    const std::string copy(
        text); // strtod needs a terminated string; embedded NULs then fail the length check
    char *end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale());
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return value;
}

} // namespace brisola
