/*
 * Reads typed values out of the engine's JSON replies. Each reader looks up one key and, through
 * fail, throws EngineDecodingError when the key is absent or holds another type. The readers take
 * the object that parseObject returns, so parsing comes first.
 */
#include "engine/EngineJson.h"

#include "engine/EngineError.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace brisola::EngineJson {

namespace {
[[noreturn]] void fail(const char *key, const char *type)
{
    throw EngineDecodingError(QStringLiteral("the key \"%1\" is missing or not %2")
                                  .arg(QString::fromUtf8(key), QString::fromUtf8(type)));
}
} // namespace

nlohmann::json parseObject(const QByteArray &bytes)
{
    // The non-throwing parse returns a discarded value on bad input. That value is turned into the
    // project's own error here instead of a library exception.
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded())
        throw EngineDecodingError(QStringLiteral("it is not valid JSON"));
    if (!json.is_object())
        throw EngineDecodingError(QStringLiteral("it is not a JSON object"));
    return json;
}

const nlohmann::json &member(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        fail(key, "present");
    return *it;
}

QString string(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        fail(key, "a string");
    return QString::fromStdString(it->get_ref<const std::string &>());
}

double number(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        fail(key, "a number");
    // Integers pass too, since is_number covers them, and are converted to double.
    return it->get<double>();
}

int integer(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it != object.end()) {
        // nlohmann stores non-negative integers as unsigned and negatives as signed, so each store
        // is checked against int range. For example, 3000000000 fails and -5 passes.
        if (it->is_number_unsigned()) {
            const auto value = it->get<std::uint64_t>();
            if (value <= std::uint64_t(std::numeric_limits<int>::max()))
                return int(value);
        } else if (it->is_number_integer()) {
            const auto value = it->get<std::int64_t>();
            if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
                return int(value);
        } else if (it->is_number_float()) {
            // 3.0 is a whole number as well.
            const double value = it->get<double>();
            // The trunc equality rejects 2.5, and the bounds keep a value such as 1e12 from
            // reaching the cast.
            if (std::trunc(value) == value && value >= std::numeric_limits<int>::min() &&
                value <= std::numeric_limits<int>::max())
                return int(value);
        }
    }
    // Reached for a missing key and for every non-numeric or out-of-range value; fail never
    // returns, so no int return follows.
    fail(key, "a whole number");
}

bool boolean(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        fail(key, "a boolean");
    return it->get<bool>();
}

} // namespace brisola::EngineJson
