/*
 * Reads the tempo file's JSON without throwing after the parse. parse gives the top value and
 * payload picks the "initial" object when there is one. member and number then pull typed values
 * out, giving null or none for any missing or mistyped piece, and duration and the two time
 * readers are built from them. signaturePieces and wholeNumber split and check time-signature text
 * without exceptions.
 */
#include "chart/TempoFile.h"

#include "core/NumberText.h"

#include <charconv>
#include <cmath>

namespace brisola::TempoFile {

nlohmann::json parse(const QByteArray &bytes)
{
    // The pointer-range overload reads exactly the array's bytes and does not depend on a
    // terminating zero.
    nlohmann::json top = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
    // Only an object or an array may stand at the top of a tempo file.
    if (!top.is_object() && !top.is_array())
        throw nlohmann::json::parse_error::create(101, 1, "the top level is neither an object nor an array",
                                                  static_cast<const nlohmann::json *>(nullptr));
    return top;
}

const nlohmann::json *member(const nlohmann::json *value, std::string_view key)
{
    if (!value || !value->is_object())
        return nullptr;
    const auto found = value->find(key);
    return found == value->end() ? nullptr : &*found;
}

const nlohmann::json &payload(const nlohmann::json &top)
{
    const nlohmann::json *initial = member(&top, "initial");
    // An "initial" that exists but is not an object, such as a number, is ignored and the top
    // level is used.
    return initial && initial->is_object() ? *initial : top;
}

std::optional<double> number(const nlohmann::json *value, bool acceptText)
{
    if (!value)
        return std::nullopt;
    // A boolean flag still reads as a number, true as 1 and false as 0.
    if (value->is_boolean())
        return value->get<bool>() ? 1.0 : 0.0;
    if (value->is_number())
        return value->get<double>();
    if (acceptText && value->is_string())
        return parseCNumber(value->get_ref<const std::string &>());
    return std::nullopt;
}

std::optional<double> duration(const nlohmann::json &top, bool acceptText)
{
    // The payload goes before the top level: {"initial":{"duration":-1},"duration":12} gives 12,
    // because the negative value counts as absent and the search moves on. Without "initial", both
    // passes look at the same object.
    for (const nlohmann::json *owner : {&payload(top), &top}) {
        const std::optional<double> value = number(member(owner, "duration"), acceptText);
        if (value && std::isfinite(*value) && *value >= 0)
            return value;
    }
    return std::nullopt;
}

std::vector<double> lenientTimes(const nlohmann::json *value)
{
    std::vector<double> times;
    if (!value || !value->is_array())
        return times;
    // The form is decided once for the whole list: in [{"t":1}, 2] one element is not an object,
    // so every element is read as a plain value; the object gives none and only 2 is kept.
    bool allObjects = true;
    for (const nlohmann::json &element : *value)
        allObjects = allObjects && element.is_object();
    times.reserve(value->size());
    for (const nlohmann::json &element : *value) {
        std::optional<double> time;
        if (allObjects) {
            // "time" is consulted only when "t" yields no number, e.g. {"t":null,"time":3} gives
            // 3.
            time = number(member(&element, "t"), true);
            if (!time)
                time = number(member(&element, "time"), true);
        } else {
            time = number(&element, true);
        }
        // A value that fails is skipped, not replaced, so the result can be shorter than the list.
        if (time && std::isfinite(*time) && *time >= 0)
            times.push_back(*time);
    }
    return times;
}

std::vector<double> objectTimes(const nlohmann::json *value)
{
    std::vector<double> times;
    if (!value || !value->is_array())
        return times;
    for (const nlohmann::json &element : *value) {
        // A single non-object element empties the whole result rather than being skipped.
        if (!element.is_object())
            return {};
    }
    for (const nlohmann::json &element : *value) {
        const nlohmann::json *t = member(&element, "t");
        // Unlike lenientTimes, a "t" given as text such as "1.5" is skipped, and negative numbers
        // are kept.
        if (t && t->is_number())
            times.push_back(t->get<double>());
    }
    return times;
}

std::vector<std::string_view> signaturePieces(std::string_view signature)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // "3/4" gives "3" and "4", and "3//4" gives the same two. After a trailing slash, as in "3/",
    // start reaches the end, no piece is added and the next search ends the loop.
    while (start <= signature.size()) {
        const std::size_t slash = signature.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? signature.size() : slash;
        if (end > start)
            pieces.push_back(signature.substr(start, end - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return pieces;
}

std::optional<long long> wholeNumber(std::string_view text)
{
    bool negative = false;
    // The sign is removed so that only digits are checked: "+7" gives 7, and "+" or "-" alone
    // leaves nothing and gives none.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // Parse the magnitude with its sign so that the most negative value still fits.
    std::string digits = negative ? "-" : "";
    digits.append(text);
    long long value = 0;
    // from_chars takes no "+", which is why it was removed. It reports an out-of-range value, so
    // "9223372036854775808" gives none while "-9223372036854775808" still fits.
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace brisola::TempoFile
