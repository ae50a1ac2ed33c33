#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brisola {

// Shortest decimal that reads back to exactly the same double, always with a fractional part or
// exponent ("2.0", "1.6666666666666667"): the form of CSS lengths, SVG coordinates and score
// tempos. Not for non-finite values.
std::string decimalText(double value);

// Shortest round-trip decimal, but a whole value in the 64-bit integer range is written without a
// fraction ("24", "1.5"): the form of JSON numbers in our files. Not for non-finite values.
std::string compactDecimalText(double value);

// The C library's text-to-number conversion in the C locale, which must consume the whole text.
// An empty text or one that starts with white space is refused. Accepts what strtod accepts
// ("+1", "0x1p3", "inf", "nan"); callers judge finiteness themselves.
std::optional<double> parseCNumber(std::string_view text);

} // namespace brisola
