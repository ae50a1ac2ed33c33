#pragma once

#include "core/Error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace brisola {

// A user's project folder: the element of the project-folders file.
struct BrizCollection {
    QUuid id{};
    QString name{};
    QString summary{};
    QDateTime updated{};
    std::int64_t transcriptionCount = 0;
    QStringList tags{};
    std::optional<QUrl> coverURL{}; // absolute URL of an image; left out of the JSON when absent
    QStringList projectIDs;         // ids (folder paths) of the member projects

    friend bool operator==(const BrizCollection &, const BrizCollection &) = default;
};

// One project-folders record that does not read (names the key at fault), or a record that has
// no JSON form (an invalid date).
class BrizCollectionCodingError : public Error {
public:
    using Error::Error;
};

// JSON object with the field names as keys; `updated` as seconds since 2001-01-01T00:00:00Z.
// Throws BrizCollectionCodingError when `updated` is not a valid date.
nlohmann::json toJson(const BrizCollection &collection);
// Throws BrizCollectionCodingError on a missing required key or a wrongly typed value.
BrizCollection brizCollectionFromJson(const nlohmann::json &json);

} // namespace brisola
