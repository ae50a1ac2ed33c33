/*
 * Converts a project folder record to and from a nlohmann JSON object. Writing checks the date
 * before building anything and writes coverURL only when it is set. Reading takes the keys in a
 * fixed order, requires every one but coverURL, and stops at the first problem. Every read failure
 * goes through fail, so a caller sees only BrizCollectionCodingError, with a message naming the
 * key.
 */
#include "chart/BrizCollection.h"

#include "core/DateText.h"
#include "core/UuidText.h"

#include <cmath>
#include <limits>

namespace brisola {

namespace {

using nlohmann::json;

// Every read problem ends here; the message names the key and the problem, e.g. "tags" is not a
// list of texts.
[[noreturn]] void fail(const char *key, const char *problem)
{
    throw BrizCollectionCodingError(QStringLiteral("The project folder could not be read: \"%1\" %2.")
                                        .arg(QLatin1String(key), QLatin1String(problem)));
}

// Missing and null are reported apart, but both stop the read.
const json &required(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        fail(key, "is missing");
    if (it->is_null())
        fail(key, "is null");
    return *it;
}

QString readString(const json &value, const char *key)
{
    if (!value.is_string())
        fail(key, "is not a text");
    return QString::fromStdString(value.get<std::string>());
}

// One wrongly typed element fails the whole list; there is no partial result.
QStringList readStrings(const json &value, const char *key)
{
    if (!value.is_array())
        fail(key, "is not a list of texts");
    QStringList list;
    list.reserve(static_cast<qsizetype>(value.size()));
    for (const json &element : value) {
        if (!element.is_string())
            fail(key, "is not a list of texts");
        list.push_back(QString::fromStdString(element.get<std::string>()));
    }
    return list;
}

// Unsigned is tested first because nlohmann's is_number_integer is also true for unsigned values,
// so a value above the int64 maximum would otherwise reach the plain conversion.
std::int64_t readInteger(const json &value, const char *key)
{
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(key, "is not a whole number");
        return value.get<std::int64_t>();
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    // A float counts only when it is whole and inside int64: 12.0 reads as 12, while 12.5 and 1e19
    // fail. The upper bound 9223372036854775808.0 is 2^63, which is why it is excluded.
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    fail(key, "is not a whole number");
}

json stringList(const QStringList &list)
{
    json array = json::array();
    for (const QString &text : list)
        array.push_back(text.toStdString());
    return array;
}

} // namespace

json toJson(const BrizCollection &collection)
{
    // The date is checked before any key is written, so a failed save yields no half-built object.
    if (!collection.updated.isValid())
        throw BrizCollectionCodingError(
            QStringLiteral("The project folder could not be saved: its date is invalid."));
    json object = json::object();
    object["id"] = uuidText(collection.id).toStdString();
    object["name"] = collection.name.toStdString();
    object["summary"] = collection.summary.toStdString();
    object["updated"] = referenceSeconds(collection.updated);
    object["transcriptionCount"] = collection.transcriptionCount;
    object["tags"] = stringList(collection.tags);
    // An absent cover leaves the key out rather than writing null; the reader treats both the
    // same.
    if (collection.coverURL)
        object["coverURL"] = collection.coverURL->toString(QUrl::FullyEncoded).toStdString();
    object["projectIDs"] = stringList(collection.projectIDs);
    return object;
}

BrizCollection brizCollectionFromJson(const json &object)
{
    if (!object.is_object())
        throw BrizCollectionCodingError(
            QStringLiteral("The project folder could not be read: it is not an object."));
    BrizCollection collection;
    const auto id = parseUuid(readString(required(object, "id"), "id"));
    if (!id)
        fail("id", "is not a UUID");
    collection.id = *id;
    collection.name = readString(required(object, "name"), "name");
    collection.summary = readString(required(object, "summary"), "summary");
    const json &updated = required(object, "updated");
    // Integers and floats are both accepted as seconds; a string or any other type fails.
    if (!updated.is_number())
        fail("updated", "is not a number");
    collection.updated = fromReferenceSeconds(updated.get<double>());
    // A number can still convert to an invalid date, which is refused rather than stored.
    if (!collection.updated.isValid())
        fail("updated", "is not a valid date");
    collection.transcriptionCount = readInteger(required(object, "transcriptionCount"), "transcriptionCount");
    collection.tags = readStrings(required(object, "tags"), "tags");
    // The cover is optional: missing or null leave it absent, but a present value must be a string
    // that QUrl accepts in StrictMode.
    const auto cover = object.find("coverURL");
    if (cover != object.end() && !cover->is_null()) {
        const QUrl url(readString(*cover, "coverURL"), QUrl::StrictMode);
        if (!url.isValid())
            fail("coverURL", "is not a valid URL");
        collection.coverURL = url;
    }
    collection.projectIDs = readStrings(required(object, "projectIDs"), "projectIDs");
    return collection;
}

} // namespace brisola
