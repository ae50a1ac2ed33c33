/*
 * Encodes a ChartDocument as indented JSON text and decodes it back, reporting any fault as a
 * ChartCodingError with a key path. Each record reader first checks that its value is an object,
 * then reads required keys (present, not null) and optional ones (missing or null mean absent).
 * The readers pass down a Path of keys and indices that becomes text only on failure. The writers
 * mirror the readers: they omit absent optionals, write whole doubles as integers, and refuse
 * non-finite numbers and unwritable dates. encode escapes every '/' in the dumped text; decode
 * reports parse failures as corruptData.
 */
#include "chart/ChartDocumentCodec.h"

#include "core/DateText.h"
#include "core/UuidText.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace brisola {

using nlohmann::json;

namespace {

// Builds the user-facing message; detail appears only for corruptData, and the path for every
// other fault.
QString describe(ChartCodingError::Fault fault, const QString &keyPath, const QString &detail)
{
    using Fault = ChartCodingError::Fault;
    // An empty path means the root value itself, e.g. when the document is not an object.
    const QString place = keyPath.isEmpty() ? QStringLiteral("the top level") : u'"' + keyPath + u'"';
    switch (fault) {
    case Fault::corruptData:
        return QStringLiteral("The chart document could not be read: it is not valid JSON (%1).").arg(detail);
    case Fault::missingKey:
        return QStringLiteral("The chart document could not be read: the value at %1 is missing.").arg(place);
    case Fault::nullValue:
        return QStringLiteral("The chart document could not be read: the value at %1 is null.").arg(place);
    case Fault::wrongType:
        return QStringLiteral("The chart document could not be read: the value at %1 has the wrong type.")
            .arg(place);
    case Fault::invalidValue:
        return QStringLiteral("The chart document could not be read: the value at %1 is not valid.")
            .arg(place);
    case Fault::notFinite:
        return QStringLiteral("The chart document could not be saved: the number at %1 is not finite.")
            .arg(place);
    case Fault::invalidDate:
        return QStringLiteral("The chart document could not be saved: the date at %1 cannot be written.")
            .arg(place);
    }
    return {};
}

} // namespace

// Only the fault and path are kept as fields; the parser's detail lives only in the message text.
ChartCodingError::ChartCodingError(Fault fault, QString keyPath, QString detail)
    : Error(describe(fault, keyPath, detail)), m_fault(fault), m_keyPath(std::move(keyPath))
{}

namespace {

using Fault = ChartCodingError::Fault;

// Where a value lies, as a chain of stack frames; turned into text only when something fails.
struct Path {
    // The enclosing frame, null only for root. It is held by pointer, so a Path must not outlive
    // the Path it was made from.
    const Path *parent = nullptr;
    // Not owned; the keys passed in here are string literals, which outlive any Path.
    std::string_view key;
    std::size_t index = 0;
    // Chooses which of key and index this frame stands for.
    bool isIndex = false;

    // Both children are built as temporaries in a call's arguments and live until that call
    // returns, which covers any fail beneath it.
    Path operator/(std::string_view childKey) const { return Path{this, childKey, 0, false}; }
    Path operator[](std::size_t childIndex) const { return Path{this, {}, childIndex, true}; }

    // Walks up to the root and appends each frame. Root gives "", / "measures" gives "measures",
    // [3] gives "measures[3]" and / "chords" gives "measures[3].chords". Indices take no dot, and
    // a frame with an empty key adds nothing.
    QString text() const
    {
        QString result;
        if (parent)
            result = parent->text();
        if (isIndex)
            return result + u'[' + QString::number(index) + u']';
        if (key.empty())
            return result;
        if (!result.isEmpty())
            result += u'.';
        return result + QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
    }
};

// The path is turned into text only here, at the moment of failure.
[[noreturn]] void fail(Fault fault, const Path &at)
{
    throw ChartCodingError(fault, at.text());
}

// ---- reading

const json &objectAt(const json &value, const Path &at)
{
    // Without this check a non-object would report its first required key as missing, since
    // nlohmann's find on a non-object returns end.
    if (!value.is_object())
        fail(Fault::wrongType, at);
    return value;
}

// A required key: present and not null.
const json &required(const json &object, std::string_view key, const Path &at)
{
    const auto it = object.find(key);
    if (it == object.end())
        fail(Fault::missingKey, at / key);
    if (it->is_null())
        fail(Fault::nullValue, at / key);
    return *it;
}

// An "if present" key: missing and null both read as absent.
const json *optional(const json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

QString readString(const json &value, const Path &at)
{
    if (!value.is_string())
        fail(Fault::wrongType, at);
    // Reads the stored UTF-8 bytes by reference, with no intermediate std::string copy.
    const auto &text = value.get_ref<const json::string_t &>();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

double readDouble(const json &value, const Path &at)
{
    // Integers are accepted too and converted to double.
    if (!value.is_number())
        fail(Fault::wrongType, at);
    return value.get<double>();
}

std::int64_t readInteger(const json &value, const Path &at)
{
    // Example: 7 reads as 7, 18446744073709551615 (stored as unsigned) gives invalidValue, and the
    // text "7" or true gives wrongType.
    switch (value.type()) {
    case json::value_t::number_integer:
        return value.get<std::int64_t>();
    case json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(Fault::invalidValue, at);
        return static_cast<std::int64_t>(u);
    }
    case json::value_t::number_float: {
        // "2.0" or "1e2" name a whole number; 2.5 and values beyond int64 do not.
        const double d = value.get<double>();
        if (d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            fail(Fault::invalidValue, at);
        return static_cast<std::int64_t>(d);
    }
    default:
        // fail never returns, so no value is needed after the switch.
        fail(Fault::wrongType, at);
    }
}

bool readBool(const json &value, const Path &at)
{
    if (!value.is_boolean())
        fail(Fault::wrongType, at);
    return value.get<bool>();
}

QUuid readUuid(const json &value, const Path &at)
{
    // A non-string fails as wrongType inside readString; a string that is not a UUID fails as
    // invalidValue.
    const auto parsed = parseUuid(readString(value, at));
    if (!parsed)
        fail(Fault::invalidValue, at);
    return *parsed;
}

QDateTime readDate(const json &value, const Path &at)
{
    const auto parsed = parseInternetDate(readString(value, at));
    if (!parsed)
        fail(Fault::invalidValue, at);
    return *parsed;
}

// fromRawValue is one of the ChartDocument text readers; an unknown text such as "Harmony" gives
// invalidValue.
template <typename E>
E readEnum(const json &value, const Path &at, std::optional<E> (*fromRawValue)(QStringView))
{
    const auto parsed = fromRawValue(readString(value, at));
    if (!parsed)
        fail(Fault::invalidValue, at);
    return *parsed;
}

// Returns a reference into the tree, so no elements are copied.
const json::array_t &readArray(const json &value, const Path &at)
{
    if (!value.is_array())
        fail(Fault::wrongType, at);
    return value.get_ref<const json::array_t &>();
}

// Each element is read under at[i], so a fault deep in a list names its index, e.g.
// "measures[2].chords[0].id".
template <typename T, typename Read> std::vector<T> readList(const json &value, const Path &at, Read read)
{
    const auto &array = readArray(value, at);
    std::vector<T> list;
    list.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i)
        list.push_back(read(array[i], at[i]));
    return list;
}

// Designated initializers run in order, so when several keys are at fault, the first one listed
// here is reported.
ChartMetadata readMetadata(const json &v, const Path &at)
{
    objectAt(v, at);
    return ChartMetadata{
        .title = readString(required(v, "title", at), at / "title"),
        .artist = readString(required(v, "artist", at), at / "artist"),
        .createdAt = readDate(required(v, "createdAt", at), at / "createdAt"),
        .updatedAt = readDate(required(v, "updatedAt", at), at / "updatedAt"),
    };
}

ChartStyle readStyle(const json &v, const Path &at)
{
    objectAt(v, at);
    return ChartStyle{
        .chordFontFamily = readString(required(v, "chordFontFamily", at), at / "chordFontFamily"),
        .textFontFamily = readString(required(v, "textFontFamily", at), at / "textFontFamily"),
        .musicFontFamily = readString(required(v, "musicFontFamily", at), at / "musicFontFamily"),
        .chordFontSize = readDouble(required(v, "chordFontSize", at), at / "chordFontSize"),
        .measuresPerRow = readInteger(required(v, "measuresPerRow", at), at / "measuresPerRow"),
        .chordEncoding =
            readEnum(required(v, "chordEncoding", at), at / "chordEncoding", &chartChordEncodingFromRawValue),
    };
}

ChartChord readChord(const json &v, const Path &at)
{
    objectAt(v, at);
    return ChartChord{
        .id = readUuid(required(v, "id", at), at / "id"),
        .beat = readDouble(required(v, "beat", at), at / "beat"),
        .symbol = readString(required(v, "symbol", at), at / "symbol"),
    };
}

ChartAnnotation readAnnotation(const json &v, const Path &at)
{
    objectAt(v, at);
    return ChartAnnotation{
        .id = readUuid(required(v, "id", at), at / "id"),
        .kind = readEnum(required(v, "kind", at), at / "kind", &chartAnnotationKindFromRawValue),
        .beat = readDouble(required(v, "beat", at), at / "beat"),
        .text = readString(required(v, "text", at), at / "text"),
    };
}

// Missing or null reads as absent; a present value must be a whole number.
std::optional<std::int64_t> optionalInteger(const json &object, std::string_view key, const Path &at)
{
    if (const json *value = optional(object, key))
        return readInteger(*value, at / key);
    return std::nullopt;
}

// sourceIndex and span are optional; chords and annotations are required lists, though they may be
// empty.
ChartMeasure readMeasure(const json &v, const Path &at)
{
    objectAt(v, at);
    // The rhythm list is taken as stored: missing or null is absent, and entries beyond the
    // numerator are kept.
    const auto readRhythm = [&]() -> std::optional<std::vector<ChartBeatRhythm>> {
        const json *value = optional(v, "rhythm");
        if (!value)
            return std::nullopt;
        return readList<ChartBeatRhythm>(*value, at / "rhythm", [](const json &e, const Path &p) {
            return readEnum(e, p, &chartBeatRhythmFromRawValue);
        });
    };
    return ChartMeasure{
        .id = readUuid(required(v, "id", at), at / "id"),
        .sourceIndex = optionalInteger(v, "sourceIndex", at),
        .number = readInteger(required(v, "number", at), at / "number"),
        .numerator = readInteger(required(v, "numerator", at), at / "numerator"),
        .denominator = readInteger(required(v, "denominator", at), at / "denominator"),
        .chords = readList<ChartChord>(required(v, "chords", at), at / "chords", readChord),
        .annotations =
            readList<ChartAnnotation>(required(v, "annotations", at), at / "annotations", readAnnotation),
        .breakAfter = readBool(required(v, "breakAfter", at), at / "breakAfter"),
        .isHidden = readBool(required(v, "isHidden", at), at / "isHidden"),
        .rhythm = readRhythm(),
        .span = optionalInteger(v, "span", at),
    };
}

ChartSection readSection(const json &v, const Path &at)
{
    objectAt(v, at);
    return ChartSection{
        .id = readUuid(required(v, "id", at), at / "id"),
        .measureID = readUuid(required(v, "measureID", at), at / "measureID"),
        .title = readString(required(v, "title", at), at / "title"),
    };
}

// Every key is optional, so an empty object gives an override with all items absent, which is
// distinct from no heading at all.
ChartHeadingOverride readHeading(const json &v, const Path &at)
{
    objectAt(v, at);
    ChartHeadingOverride heading;
    if (const json *value = optional(v, "kind"))
        heading.kind = readString(*value, at / "kind");
    if (const json *value = optional(v, "key"))
        heading.key = readString(*value, at / "key");
    if (const json *value = optional(v, "bpm"))
        heading.bpm = readString(*value, at / "bpm");
    return heading;
}

ChartBeat readBeat(const json &v, const Path &at)
{
    objectAt(v, at);
    return ChartBeat{
        .id = readUuid(required(v, "id", at), at / "id"),
        .measureID = readUuid(required(v, "measureID", at), at / "measureID"),
        .beatIndex = readInteger(required(v, "beatIndex", at), at / "beatIndex"),
        .baseTime = readDouble(required(v, "baseTime", at), at / "baseTime"),
        .isDownbeat = readBool(required(v, "isDownbeat", at), at / "isDownbeat"),
    };
}

ChartSyncAnchor readAnchor(const json &v, const Path &at)
{
    objectAt(v, at);
    return ChartSyncAnchor{
        .measureID = readUuid(required(v, "measureID", at), at / "measureID"),
        .audioTime = readDouble(required(v, "audioTime", at), at / "audioTime"),
    };
}

// The one tolerant record: each key may be missing or null and then takes its default, but a
// present value of the wrong type still fails.
ChartSyncMap readSync(const json &v, const Path &at)
{
    objectAt(v, at);
    ChartSyncMap sync;
    // A missing source keeps the default unavailable; a missing list stays empty and a missing
    // offset stays 0.
    if (const json *value = optional(v, "source"))
        sync.source = readEnum(*value, at / "source", &chartSyncSourceFromRawValue);
    if (const json *value = optional(v, "beats"))
        sync.beats = readList<ChartBeat>(*value, at / "beats", readBeat);
    if (const json *value = optional(v, "preRollBeatTimes"))
        sync.preRollBeatTimes = readList<double>(*value, at / "preRollBeatTimes", readDouble);
    if (const json *value = optional(v, "globalOffset"))
        sync.globalOffset = readDouble(*value, at / "globalOffset");
    if (const json *value = optional(v, "anchors"))
        sync.anchors = readList<ChartSyncAnchor>(*value, at / "anchors", readAnchor);
    return sync;
}

// Top-level keys are read in this order, so the first failing one here is reported. sync is
// required but, through readSync, may be an empty object.
ChartDocument readDocument(const json &v, const Path &at)
{
    objectAt(v, at);
    ChartDocument document;
    document.version = readInteger(required(v, "version", at), at / "version");
    document.metadata = readMetadata(required(v, "metadata", at), at / "metadata");
    document.style = readStyle(required(v, "style", at), at / "style");
    if (const json *value = optional(v, "sourceMSCXFilename"))
        document.sourceMSCXFilename = readString(*value, at / "sourceMSCXFilename");
    document.measures = readList<ChartMeasure>(required(v, "measures", at), at / "measures", readMeasure);
    document.sync = readSync(required(v, "sync", at), at / "sync");
    if (const json *value = optional(v, "heading"))
        document.heading = readHeading(*value, at / "heading");
    // Absent and present-but-empty sections stay distinct, so both round-trip unchanged.
    if (const json *value = optional(v, "sections"))
        document.sections = readList<ChartSection>(*value, at / "sections", readSection);
    document.transpose = optionalInteger(v, "transpose", at);
    if (const json *value = optional(v, "notes"))
        document.notes = readString(*value, at / "notes");
    return document;
}

// ---- writing

json text(const QString &value)
{
    // QString::toStdString gives UTF-8, matching what readString decodes.
    return json(value.toStdString());
}

// Whole values are written as JSON integers ("beat": 2, "chordFontSize": 24); JSON has no form
// for NaN or infinity, so those stop the write instead of turning into null.
json number(double value, const Path &at)
{
    if (!std::isfinite(value))
        fail(Fault::notFinite, at);
    // Example: 24.0 becomes the integer 24, 2.5 stays a float and -0.0 becomes 0; values beyond
    // int64 keep the float form.
    if (value == std::trunc(value) && value >= -9223372036854775808.0 && value < 9223372036854775808.0)
        return json(static_cast<std::int64_t>(value));
    return json(value);
}

json date(const QDateTime &value, const Path &at)
{
    // A date that would not read back (invalid, or a year outside 0000-9999) is refused here.
    if (!value.isValid())
        fail(Fault::invalidDate, at);
    const QString written = internetDateText(value);
    if (!parseInternetDate(written))
        fail(Fault::invalidDate, at);
    return text(written);
}

json uuid(const QUuid &value)
{
    return text(uuidText(value));
}

// Pushes straight into the underlying array_t after reserving, writing each element under its
// index path so a non-finite number names its position.
template <typename T, typename Write> json list(const std::vector<T> &values, const Path &at, Write write)
{
    json array = json::array();
    auto &elements = array.get_ref<json::array_t &>();
    elements.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        elements.push_back(write(values[i], at[i]));
    return array;
}

// Dates go through date, which may refuse them; titles are plain text and cannot fail.
json writeMetadata(const ChartMetadata &value, const Path &at)
{
    json object = json::object();
    object["title"] = text(value.title);
    object["artist"] = text(value.artist);
    object["createdAt"] = date(value.createdAt, at / "createdAt");
    object["updatedAt"] = date(value.updatedAt, at / "updatedAt");
    return object;
}

json writeStyle(const ChartStyle &value, const Path &at)
{
    json object = json::object();
    object["chordFontFamily"] = text(value.chordFontFamily);
    object["textFontFamily"] = text(value.textFontFamily);
    object["musicFontFamily"] = text(value.musicFontFamily);
    object["chordFontSize"] = number(value.chordFontSize, at / "chordFontSize");
    // Integer fields need no check and go in as JSON integers directly.
    object["measuresPerRow"] = value.measuresPerRow;
    object["chordEncoding"] = text(rawValue(value.chordEncoding));
    return object;
}

json writeChord(const ChartChord &value, const Path &at)
{
    json object = json::object();
    object["id"] = uuid(value.id);
    object["beat"] = number(value.beat, at / "beat");
    object["symbol"] = text(value.symbol);
    return object;
}

json writeAnnotation(const ChartAnnotation &value, const Path &at)
{
    json object = json::object();
    object["id"] = uuid(value.id);
    object["kind"] = text(rawValue(value.kind));
    object["beat"] = number(value.beat, at / "beat");
    object["text"] = text(value.text);
    return object;
}

// Rhythm is written as stored, entries past the numerator included.
json writeMeasure(const ChartMeasure &value, const Path &at)
{
    json object = json::object();
    object["id"] = uuid(value.id);
    // Optional keys are left out when absent, never written as null.
    if (value.sourceIndex)
        object["sourceIndex"] = *value.sourceIndex;
    object["number"] = value.number;
    object["numerator"] = value.numerator;
    object["denominator"] = value.denominator;
    object["chords"] = list(value.chords, at / "chords", writeChord);
    object["annotations"] = list(value.annotations, at / "annotations", writeAnnotation);
    object["breakAfter"] = value.breakAfter;
    object["isHidden"] = value.isHidden;
    if (value.rhythm) {
        // The path is unused because an enum text cannot fail to write.
        object["rhythm"] = list(*value.rhythm, at / "rhythm",
                                [](ChartBeatRhythm r, const Path &) { return text(rawValue(r)); });
    }
    if (value.span)
        object["span"] = *value.span;
    return object;
}

// Nothing here can fail, so the path goes unused.
json writeSection(const ChartSection &value, const Path &)
{
    json object = json::object();
    object["id"] = uuid(value.id);
    object["measureID"] = uuid(value.measureID);
    object["title"] = text(value.title);
    return object;
}

json writeHeading(const ChartHeadingOverride &value, const Path &)
{
    json object = json::object();
    if (value.kind)
        object["kind"] = text(*value.kind);
    if (value.key)
        object["key"] = text(*value.key);
    if (value.bpm)
        object["bpm"] = text(*value.bpm);
    return object;
}

json writeBeat(const ChartBeat &value, const Path &at)
{
    json object = json::object();
    object["id"] = uuid(value.id);
    object["measureID"] = uuid(value.measureID);
    object["beatIndex"] = value.beatIndex;
    object["baseTime"] = number(value.baseTime, at / "baseTime");
    object["isDownbeat"] = value.isDownbeat;
    return object;
}

json writeAnchor(const ChartSyncAnchor &value, const Path &at)
{
    json object = json::object();
    object["measureID"] = uuid(value.measureID);
    object["audioTime"] = number(value.audioTime, at / "audioTime");
    return object;
}

// Every key is written, even empty lists and a zero offset, although readSync would accept their
// absence.
json writeSync(const ChartSyncMap &value, const Path &at)
{
    json object = json::object();
    object["source"] = text(rawValue(value.source));
    object["beats"] = list(value.beats, at / "beats", writeBeat);
    // number itself serves as the element writer, so a NaN count-in time fails as notFinite under
    // preRollBeatTimes[i].
    object["preRollBeatTimes"] = list(value.preRollBeatTimes, at / "preRollBeatTimes", number);
    object["globalOffset"] = number(value.globalOffset, at / "globalOffset");
    object["anchors"] = list(value.anchors, at / "anchors", writeAnchor);
    return object;
}

// Mirrors readDocument: optional members are written only when present, so a decoded document
// encodes to the same keys.
json writeDocument(const ChartDocument &value, const Path &at)
{
    json object = json::object();
    object["version"] = value.version;
    object["metadata"] = writeMetadata(value.metadata, at / "metadata");
    object["style"] = writeStyle(value.style, at / "style");
    if (value.sourceMSCXFilename)
        object["sourceMSCXFilename"] = text(*value.sourceMSCXFilename);
    object["measures"] = list(value.measures, at / "measures", writeMeasure);
    object["sync"] = writeSync(value.sync, at / "sync");
    if (value.heading)
        object["heading"] = writeHeading(*value.heading, at / "heading");
    if (value.sections)
        object["sections"] = list(*value.sections, at / "sections", writeSection);
    if (value.transpose)
        object["transpose"] = *value.transpose;
    if (value.notes)
        object["notes"] = text(*value.notes);
    return object;
}

// Has no parent and an empty key, so its text is empty and messages say "the top level".
const Path root{};

} // namespace

namespace ChartDocumentCodec {

// Dumps with an indent of 2 and non-ASCII kept as UTF-8 (ensure_ascii false). The strict handler
// throws json::type_error on invalid UTF-8 instead of replacing it.
QByteArray writeText(const json &value)
{
    // nlohmann's default object type is an ordered map, so keys come out sorted.
    const std::string dumped = value.dump(2, ' ', false, json::error_handler_t::strict);
    // A '/' can only occur inside a string in dumped JSON, so escaping every one is safe.
    QByteArray out;
    // Reserves room for roughly one escape per 64 bytes; QByteArray grows if more are needed.
    out.reserve(static_cast<qsizetype>(dumped.size() + dumped.size() / 64 + 16));
    std::size_t from = 0;
    // Copies the run before each '/', then the two bytes \/; e.g. "a/b" becomes "a\/b", which a
    // JSON reader reads back as "a/b".
    for (std::size_t slash = dumped.find('/'); slash != std::string::npos; slash = dumped.find('/', from)) {
        out.append(dumped.data() + from, static_cast<qsizetype>(slash - from));
        out.append("\\/", 2);
        from = slash + 1;
    }
    // Appends the text after the last slash, or all of it when there was none.
    out.append(dumped.data() + from, static_cast<qsizetype>(dumped.size() - from));
    return out;
}

// Fails with ChartCodingError for a non-finite number or an unwritable date while the tree is
// built, before any text is dumped.
QByteArray encode(const ChartDocument &document)
{
    return writeText(toJson(document));
}

ChartDocument decode(const QByteArray &text)
{
    // Parses straight from the byte range; any nlohmann exception, parse_error included, becomes
    // corruptData.
    json parsed;
    try {
        parsed = json::parse(text.constBegin(), text.constEnd());
    } catch (const json::exception &error) {
        // Keep the reader's own words ("parse error at line 3, column 7: ..."), not its error code.
        QString detail = QString::fromUtf8(error.what());
        if (const qsizetype code = detail.indexOf(QStringLiteral("] ")); detail.startsWith(u'[') && code > 0)
            detail = detail.mid(code + 2);
        // An empty key path marks the fault at the document itself.
        throw ChartCodingError(Fault::corruptData, {}, detail);
    }
    // Called outside the try, so a ChartCodingError from the readers passes through unchanged.
    return fromJson(parsed);
}

// Both entry points start at root, so paths in messages begin at the document's own keys.
json toJson(const ChartDocument &document)
{
    return writeDocument(document, root);
}

ChartDocument fromJson(const json &value)
{
    return readDocument(value, root);
}

// Each single-record writer also starts at root, so a fault names keys relative to that record,
// e.g. "beat" rather than "measures[0].chords[0].beat".
json toJson(const ChartMetadata &value)
{
    return writeMetadata(value, root);
}
json toJson(const ChartStyle &value)
{
    return writeStyle(value, root);
}
json toJson(const ChartMeasure &value)
{
    return writeMeasure(value, root);
}
json toJson(const ChartChord &value)
{
    return writeChord(value, root);
}
json toJson(const ChartAnnotation &value)
{
    return writeAnnotation(value, root);
}
json toJson(const ChartSection &value)
{
    return writeSection(value, root);
}
json toJson(const ChartHeadingOverride &value)
{
    return writeHeading(value, root);
}
json toJson(const ChartSyncMap &value)
{
    return writeSync(value, root);
}
json toJson(const ChartBeat &value)
{
    return writeBeat(value, root);
}
json toJson(const ChartSyncAnchor &value)
{
    return writeAnchor(value, root);
}

} // namespace ChartDocumentCodec

} // namespace brisola
