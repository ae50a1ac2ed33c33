#pragma once

#include "chart/ChartDocument.h"

#include <QByteArray>
#include <QString>

#include "core/Error.h"

#include <nlohmann/json.hpp>

namespace brisola {

// A chart document that cannot be read or written. Carries what went wrong and where
// ("measures[3].chords[0].beat"); the document is never partly returned.
class ChartCodingError : public Error {
public:
    enum class Fault {
        corruptData,  // not JSON at all (or not UTF-8)
        missingKey,   // a required key is absent
        nullValue,    // a required key holds null
        wrongType,    // a key holds a value of another JSON type
        invalidValue, // right type, but no case / UUID / date / integer reads from it
        notFinite,    // writing: a number has no JSON form (NaN, infinity)
        invalidDate,  // writing: a date that would not read back (invalid, year beyond 9999)
    };

    ChartCodingError(Fault fault, QString keyPath, QString detail = {});

    Fault fault() const { return m_fault; }
    QString keyPath() const { return m_keyPath; }

private:
    Fault m_fault;
    QString m_keyPath;
};

// The chart document file's JSON form: strict reading (required keys, exact enumeration texts,
// UUID and date forms, integral integers), tolerant only inside "sync"; writing with sorted keys,
// pretty printed, whole doubles without fraction, "/" escaped as "\/", non-finite numbers refused.
namespace ChartDocumentCodec {

// The whole file text. Throws ChartCodingError.
QByteArray encode(const ChartDocument &document);
ChartDocument decode(const QByteArray &text);

// The JSON value of one document, before/after the text layer. Throw ChartCodingError.
nlohmann::json toJson(const ChartDocument &document);
ChartDocument fromJson(const nlohmann::json &json);

// Each nested record on its own, with the same keys.
nlohmann::json toJson(const ChartMetadata &value);
nlohmann::json toJson(const ChartStyle &value);
nlohmann::json toJson(const ChartMeasure &value);
nlohmann::json toJson(const ChartChord &value);
nlohmann::json toJson(const ChartAnnotation &value);
nlohmann::json toJson(const ChartSection &value);
nlohmann::json toJson(const ChartHeadingOverride &value);
nlohmann::json toJson(const ChartSyncMap &value);
nlohmann::json toJson(const ChartBeat &value);
nlohmann::json toJson(const ChartSyncAnchor &value);

// The writer's text form of any JSON value: sorted keys, two-space indent, "\/".
QByteArray writeText(const nlohmann::json &json);

} // namespace ChartDocumentCodec

} // namespace brisola
