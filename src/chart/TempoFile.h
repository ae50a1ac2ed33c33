#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace brisola {

// Reading helpers for the engine's tempo file ("metro.json"). The beat-grid builder and the
// library's metadata reader read the same keys with different tolerance; both take their rules
// from here so the file keeps meaning the same thing to both.
namespace TempoFile {

// Parses the file's bytes. Malformed JSON and a top level that is a bare scalar both throw
// nlohmann::json::parse_error; a top-level array parses (callers decide what that means).
nlohmann::json parse(const QByteArray &bytes);

// The member `key` of an object, or null when `value` is not an object or lacks the key.
const nlohmann::json *member(const nlohmann::json *value, std::string_view key);

// The object the keys are read from: "initial" when it is an object, else the top level.
const nlohmann::json &payload(const nlohmann::json &top);

// A JSON value as a number: numbers as they are, true/false as 1/0, and with `acceptText` a
// string that the C library converts whole in the C locale. Anything else (or null) is none.
std::optional<double> number(const nlohmann::json *value, bool acceptText);

// The payload's "duration", else the top level's, as `number` reads them; a negative or
// non-finite duration counts as absent.
std::optional<double> duration(const nlohmann::json &top, bool acceptText);

// The beat-grid builder's reading of a list of times: a list of objects gives each object's
// "t" (else "time") as `number`; any other list gives its elements that are numbers or numeric
// strings. Negative and non-finite values are dropped; the result is in file order.
std::vector<double> lenientTimes(const nlohmann::json *value);

// The narrow reading: only a list whose every element is an object, and of each object only a
// "t" that is a JSON number; file order, nothing dropped or sorted.
std::vector<double> objectTimes(const nlohmann::json *value);

// A time signature text such as "3/4" cut at "/" with empty pieces dropped.
std::vector<std::string_view> signaturePieces(std::string_view signature);

// Optional "+" or "-", then decimal digits and nothing else, within the 64-bit range.
std::optional<long long> wholeNumber(std::string_view text);

} // namespace TempoFile
} // namespace brisola
