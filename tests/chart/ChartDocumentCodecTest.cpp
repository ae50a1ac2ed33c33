/*
 * Checks the chart file codec through text in both directions. Fixtures are read raw, or parsed
 * with nlohmann, edited by JSON pointer and dumped back, so each case passes through decode.
 * Damaged input must raise a ChartCodingError that names a fault kind and a dotted key path.
 * Optional keys may be missing or null. Encoding must give one exact form, round-trip, and refuse
 * values that would not read back.
 */
#include "chart/ChartDocumentCodec.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace brisola;
using nlohmann::json;
using Fault = ChartCodingError::Fault;

namespace {

// A missing fixture records a failure without stopping the test, which goes on with whatever
// readAll returns.
QByteArray fixture(const char *name)
{
    QFile file(test::fixturePath(QStringLiteral("chart/") + QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return file.readAll();
}

// Parsed so that each case can change one key by JSON pointer before the text is dumped again.
json fixtureJson(const char *name)
{
    const QByteArray text = fixture(name);
    return json::parse(text.constBegin(), text.constEnd());
}

QByteArray dumped(const json &value)
{
    return QByteArray::fromStdString(value.dump());
}

// The result is in UTC; text that does not parse gives an invalid QDateTime.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QLatin1String(text), Qt::ISODateWithMs).toTimeZone(QTimeZone::utc());
}

QUuid uuid(const char *text)
{
    return QUuid::fromString(QLatin1String(text));
}

// This is the document that writesTheExactFileForm spells out: creation and update share one
// whole-second time, and one measure holds the chord C/E at beat 2.
ChartDocument smallDocument()
{
    ChartDocument document;
    document.metadata = {QStringLiteral("Song"), QStringLiteral("Artist"), utc("2025-03-01T18:20:05Z"),
                         utc("2025-03-01T18:20:05Z")};
    ChartMeasure measure{.id = uuid("00000000-0000-4000-8000-000000000001")};
    measure.chords.push_back({uuid("00000000-0000-4000-8000-000000000002"), 2.0, QStringLiteral("C/E")});
    document.measures.push_back(measure);
    return document;
}

} // namespace

TEST(ChartDocumentCodec, readsTheSmallestDocumentWithAnEmptySyncObject)
{
    const ChartDocument document = ChartDocumentCodec::decode(fixture("minimal.brizchart"));
    EXPECT_EQ(document.version, 2);
    EXPECT_EQ(document.metadata.title, QStringLiteral("Minimal"));
    EXPECT_EQ(document.metadata.createdAt, utc("2025-03-01T18:20:05Z"));
    // Harmony differs from the staffText default of a new document, so this shows the style is
    // read from the file.
    EXPECT_EQ(document.style.chordEncoding, ChartChordEncoding::harmony);
    EXPECT_TRUE(document.measures.empty());
    // An empty sync object reads as a default map, whose source is unavailable.
    EXPECT_EQ(document.sync, ChartSyncMap{});
    EXPECT_EQ(document.sync.source, ChartSyncMap::Source::unavailable);
    EXPECT_FALSE(document.heading);
    EXPECT_FALSE(document.sections);
    EXPECT_FALSE(document.transpose);
    EXPECT_FALSE(document.notes);
    EXPECT_FALSE(document.sourceMSCXFilename);
}

TEST(ChartDocumentCodec, readsEveryFieldOfAFullDocument)
{
    const ChartDocument document = ChartDocumentCodec::decode(fixture("full.brizchart"));
    ASSERT_EQ(document.measures.size(), 2u);
    const ChartMeasure &first = document.measures[0];
    EXPECT_EQ(first.id, uuid("0A1B2C3D-0000-4000-8000-000000000001"));
    EXPECT_EQ(first.sourceIndex, 0);
    EXPECT_EQ(first.chords[0].symbol, QStringLiteral("C/E")); // "\/" reads as "/"
    EXPECT_EQ(first.chords[1].beat, 1.5);
    EXPECT_EQ(first.annotations[1].kind, ChartAnnotation::Kind::smallText);
    EXPECT_EQ(first.rhythm, (std::vector{ChartBeatRhythm::quarter, ChartBeatRhythm::eighths,
                                         ChartBeatRhythm::quarter, ChartBeatRhythm::rest}));
    // Span is absent on the first measure and present on the second, the reverse of rhythm and
    // sourceIndex.
    EXPECT_FALSE(first.span);
    const ChartMeasure &second = document.measures[1];
    EXPECT_EQ(second.id, uuid("0A1B2C3D-0000-4000-8000-000000000002")); // written in lower case
    EXPECT_TRUE(second.breakAfter);
    EXPECT_TRUE(second.isHidden);
    EXPECT_EQ(second.span, 2);
    EXPECT_FALSE(second.rhythm);
    EXPECT_FALSE(second.sourceIndex);
    EXPECT_EQ(document.metadata.artist, QStringLiteral("The Café Band"));
    EXPECT_EQ(document.style.chordFontSize, 22.5);
    EXPECT_EQ(document.heading, (ChartHeadingOverride{std::nullopt, QStringLiteral("Bb"), std::nullopt}));
    // Comparing an optional to 0 also requires a value, so a transpose of 0 stays present and
    // distinct from nullopt.
    EXPECT_EQ(document.transpose, 0);
    EXPECT_EQ(document.sync.source, ChartSyncMap::Source::detectedDownbeats);
    EXPECT_EQ(document.sync.globalOffset, -0.25);
    EXPECT_EQ(document.sync.preRollBeatTimes, (std::vector{0.0, 0.5}));
    ASSERT_EQ(document.sync.beats.size(), 2u);
    EXPECT_EQ(document.sync.beats[1].beatIndex, 1);
    EXPECT_EQ(document.sync.anchors, (std::vector{ChartSyncAnchor{first.id, 1.25}}));
}

// Each row damages one place of the full fixture; the whole document must then fail to read,
// naming the fault and where it lies.
TEST(ChartDocumentCodec, everyFaultMakesTheWholeDocumentUnreadable)
{
    struct Case {
        const char *pointer;
        std::optional<json> value; // none: remove the key
        Fault fault;
        // Dots for objects and bracketed indices for arrays, in the form error.keyPath reports.
        const char *keyPath;
    };
    // The rows span removed keys, null, wrong JSON types, unknown names, integers that are not
    // whole or exceed the range (2.5, the largest uint64, 1e19), and malformed UUIDs and dates.
    // The sync object itself is required, even though each key inside it may be missing or null.
    const Case cases[] = {
        {"/style/chordEncoding", std::nullopt, Fault::missingKey, "style.chordEncoding"},
        {"/style/chordFontSize", std::nullopt, Fault::missingKey, "style.chordFontSize"},
        {"/measures/1/breakAfter", std::nullopt, Fault::missingKey, "measures[1].breakAfter"},
        {"/measures/0/isHidden", std::nullopt, Fault::missingKey, "measures[0].isHidden"},
        {"/measures/0/rhythm/1", json("eighth"), Fault::invalidValue, "measures[0].rhythm[1]"},
        {"/sync", std::nullopt, Fault::missingKey, "sync"},
        {"/sync", json(nullptr), Fault::nullValue, "sync"},
        {"/sync", json::array(), Fault::wrongType, "sync"},
        {"/sync/source", json("manual"), Fault::invalidValue, "sync.source"},
        {"/sync/beats", json::object(), Fault::wrongType, "sync.beats"},
        {"/sync/globalOffset", json("0"), Fault::wrongType, "sync.globalOffset"},
        {"/sync/beats/0/isDownbeat", json(1), Fault::wrongType, "sync.beats[0].isDownbeat"},
        {"/sync/beats/1/beatIndex", json(2.5), Fault::invalidValue, "sync.beats[1].beatIndex"},
        {"/sync/anchors/0/audioTime", std::nullopt, Fault::missingKey, "sync.anchors[0].audioTime"},
        {"/measures/0/number", json(2.5), Fault::invalidValue, "measures[0].number"},
        {"/version", json(std::numeric_limits<std::uint64_t>::max()), Fault::invalidValue, "version"},
        {"/version", json(1e19), Fault::invalidValue, "version"},
        {"/version", json(true), Fault::wrongType, "version"},
        {"/measures/0/id", json("0A1B2C3D0000-4000-8000-000000000001"), Fault::invalidValue,
         "measures[0].id"},
        {"/sections/0/measureID", json("verse"), Fault::invalidValue, "sections[0].measureID"},
        {"/metadata/createdAt", json("2025-03-01 18:20:05"), Fault::invalidValue, "metadata.createdAt"},
        {"/metadata/title", json(nullptr), Fault::nullValue, "metadata.title"},
        {"/measures/0/chords/0/beat", json("0"), Fault::wrongType, "measures[0].chords[0].beat"},
        {"/measures/0/chords/1", json("C"), Fault::wrongType, "measures[0].chords[1]"},
        {"/measures/0/annotations/0/kind", json("RehearsalMark"), Fault::invalidValue,
         "measures[0].annotations[0].kind"},
        {"/heading/key", json(5), Fault::wrongType, "heading.key"},
        {"/transpose", json("2"), Fault::wrongType, "transpose"},
        {"/sections", json::object(), Fault::wrongType, "sections"},
    };
    for (const Case &c : cases) {
        // A fresh copy each round means each row damages exactly one place.
        json damaged = fixtureJson("full.brizchart");
        const json::json_pointer pointer(c.pointer);
        // With a value, the pointer replaces or creates the key; without one, the key is erased
        // from its parent.
        if (c.value)
            damaged[pointer] = *c.value;
        else
            damaged[pointer.parent_pointer()].erase(pointer.back());
        try {
            // Any exception other than ChartCodingError escapes this catch, and gtest then fails
            // the whole test.
            ChartDocumentCodec::decode(dumped(damaged));
            ADD_FAILURE() << c.pointer << " read although damaged";
        } catch (const ChartCodingError &error) {
            EXPECT_EQ(error.fault(), c.fault) << c.pointer;
            EXPECT_EQ(error.keyPath(), QLatin1String(c.keyPath)) << c.pointer;
            EXPECT_TRUE(error.text().contains(QLatin1String(c.keyPath))) << error.what();
        }
    }
}

TEST(ChartDocumentCodec, textThatIsNotAChartDocumentFailsCleanly)
{
    struct Case {
        QByteArray text;
        Fault fault;
    };
    // Text that is not valid JSON, including a number too large for a double, gives corruptData. A
    // top level that is not an object gives wrongType, and {} fails on a missing key. The
    // 200000-deep nesting must fail like the plain array.
    const Case cases[] = {
        {"", Fault::corruptData},
        {"{\"version\": 2,", Fault::corruptData},
        {"{\"version\": 1e999}", Fault::corruptData},
        {"\xff\xfe{}", Fault::corruptData},
        {"[]", Fault::wrongType},
        {"null", Fault::wrongType},
        {"{}", Fault::missingKey},
        {QByteArray(200000, '[') + QByteArray(200000, ']'), Fault::wrongType},
    };
    for (const Case &c : cases) {
        try {
            ChartDocumentCodec::decode(c.text);
            // Only 40 bytes are printed, which keeps the nested case readable.
            ADD_FAILURE() << c.text.left(40).toStdString() << " read";
        } catch (const ChartCodingError &error) {
            EXPECT_EQ(error.fault(), c.fault) << c.text.left(40).toStdString();
        }
    }
}

// Absence and null fall back only where the format allows it.
TEST(ChartDocumentCodec, optionalKeysAndSyncKeysReadAsAbsentWhenMissingOrNull)
{
    struct Case {
        const char *pointer;
        std::optional<json> value;
    };
    // Each row removes or nulls one key that the format treats as optional, keys inside sync
    // included.
    const Case cases[] = {
        {"/measures/0/rhythm", json(nullptr)},
        {"/measures/0/rhythm", std::nullopt},
        {"/measures/0/sourceIndex", json(nullptr)},
        {"/measures/1/span", std::nullopt},
        {"/sections", json(nullptr)},
        {"/heading", std::nullopt},
        {"/transpose", json(nullptr)},
        {"/notes", json(nullptr)},
        {"/sourceMSCXFilename", json(nullptr)},
        {"/sync/source", json(nullptr)},
        {"/sync/beats", std::nullopt},
        {"/sync/preRollBeatTimes", json(nullptr)},
        {"/sync/globalOffset", std::nullopt},
        {"/sync/anchors", json(nullptr)},
    };
    // Each changed document must differ from this untouched decode, which shows the key was read
    // and not ignored.
    const ChartDocument full = ChartDocumentCodec::decode(fixture("full.brizchart"));
    for (const Case &c : cases) {
        json changed = fixtureJson("full.brizchart");
        const json::json_pointer pointer(c.pointer);
        if (c.value)
            changed[pointer] = *c.value;
        else
            changed[pointer.parent_pointer()].erase(pointer.back());
        ChartDocument document;
        // ASSERT stops at the first case that throws, before the checks below run on an empty
        // document.
        ASSERT_NO_THROW(document = ChartDocumentCodec::decode(dumped(changed))) << c.pointer;
        EXPECT_NE(document, full) << c.pointer;
        // Writing it back leaves the key out (or writes the sync default).
        const json written = json::parse(ChartDocumentCodec::encode(document).toStdString());
        // Sync keys are written back at their defaults, so they reappear; other optional keys are
        // left out when absent.
        if (std::string_view(c.pointer).starts_with("/sync/"))
            EXPECT_TRUE(written.contains(pointer)) << c.pointer;
        else
            EXPECT_FALSE(written.contains(pointer)) << c.pointer;
    }
    json wholeVersion = fixtureJson("full.brizchart");
    // A double with no fractional part is accepted as the integer version, unlike 2.5 in other
    // integer fields.
    wholeVersion["version"] = 2.0;
    EXPECT_EQ(ChartDocumentCodec::decode(dumped(wholeVersion)).version, 2);
}

TEST(ChartDocumentCodec, writesTheExactFileForm)
{
    // Two-space indentation, keys in alphabetical order, whole numbers without a fraction (beat 2,
    // size 24, offset 0), slashes escaped as \/ and no trailing newline. The default sync map is
    // written in full, and the style shows the new-document defaults.
    const QByteArray expected = R"({
  "measures": [
    {
      "annotations": [],
      "breakAfter": false,
      "chords": [
        {
          "beat": 2,
          "id": "00000000-0000-4000-8000-000000000002",
          "symbol": "C\/E"
        }
      ],
      "denominator": 4,
      "id": "00000000-0000-4000-8000-000000000001",
      "isHidden": false,
      "number": 1,
      "numerator": 4
    }
  ],
  "metadata": {
    "artist": "Artist",
    "createdAt": "2025-03-01T18:20:05Z",
    "title": "Song",
    "updatedAt": "2025-03-01T18:20:05Z"
  },
  "style": {
    "chordEncoding": "staffText",
    "chordFontFamily": "Edwin",
    "chordFontSize": 24,
    "measuresPerRow": 4,
    "musicFontFamily": "Leland",
    "textFontFamily": "Edwin"
  },
  "sync": {
    "anchors": [],
    "beats": [],
    "globalOffset": 0,
    "preRollBeatTimes": [],
    "source": "unavailable"
  },
  "version": 2
})";
    // Compared byte for byte, so any change in spacing, key order or number format fails here.
    EXPECT_EQ(ChartDocumentCodec::encode(smallDocument()), expected);
}

TEST(ChartDocumentCodec, roundTripsToAnEqualDocumentExceptSubSecondDates)
{
    ChartDocument document = ChartDocumentCodec::decode(fixture("full.brizchart"));
    // Dates are kept to whole seconds, so these 750 ms are dropped when the text is read back.
    document.metadata.updatedAt = utc("2025-03-02T09:00:00.750Z");
    // Neither 1/3 nor 0.1 + 0.2 has a short decimal form; the equality below shows doubles are
    // written so they read back exactly.
    document.measures[1].chords.push_back({QUuid::createUuid(), 1.0 / 3.0, QStringLiteral("G/B")});
    document.sync.beats[0].baseTime = 0.1 + 0.2;
    // A newline, quotes, an accented letter, a character beyond the Basic Multilingual Plane and a
    // slash must all survive escaping.
    document.notes = QStringLiteral("Line one\nline \"two\" \u00e9 \U0001F3B8 / end");

    const QByteArray text = ChartDocumentCodec::encode(document);
    EXPECT_FALSE(text.contains("unknownKey"));
    EXPECT_EQ(text.count('/'), text.count("\\/")); // every slash escaped
    const ChartDocument back = ChartDocumentCodec::decode(text);
    EXPECT_NE(back, document);
    // Truncating the milliseconds by hand is the only change needed for equality.
    document.metadata.updatedAt = utc("2025-03-02T09:00:00Z");
    EXPECT_EQ(back, document);
    EXPECT_EQ(ChartDocumentCodec::encode(back), ChartDocumentCodec::encode(document));
}

TEST(ChartDocumentCodec, presentEmptyValuesSurviveAndAbsentOnesStayAbsent)
{
    ChartDocument document = smallDocument();
    document.sections = std::vector<ChartSection>{};
    document.heading = ChartHeadingOverride{};
    document.transpose = 0;
    const json written = json::parse(ChartDocumentCodec::encode(document).toStdString());
    // These are written as [], {} and 0 rather than omitted, and they decode back to the same
    // document.
    EXPECT_EQ(written["sections"], json::array());
    EXPECT_EQ(written["heading"], json::object());
    EXPECT_EQ(written["transpose"], 0);
    EXPECT_EQ(ChartDocumentCodec::decode(ChartDocumentCodec::encode(document)), document);

    // With those members unset, none of these keys is written at all.
    const json bare = json::parse(ChartDocumentCodec::encode(smallDocument()).toStdString());
    for (const char *key : {"sections", "heading", "transpose", "notes", "sourceMSCXFilename"})
        EXPECT_FALSE(bare.contains(key)) << key;
}

TEST(ChartDocumentCodec, refusesToWriteNumbersAndDatesThatWouldNotReadBack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A captureless lambda converts to a function pointer, so the cases fit in a plain array.
    struct Case {
        void (*damage)(ChartDocument &, double);
        double value;
        Fault fault;
        const char *keyPath;
    };
    // NaN and the infinities have no JSON form. An invalid date, or one year past 9999-12-31
    // (which needs five year digits), cannot be written so that it reads back.
    const Case cases[] = {
        {[](ChartDocument &d, double v) { d.sync.beats.push_back({.baseTime = v}); }, nan, Fault::notFinite,
         "sync.beats[0].baseTime"},
        {[](ChartDocument &d, double v) { d.measures[0].chords[0].beat = v; }, inf, Fault::notFinite,
         "measures[0].chords[0].beat"},
        {[](ChartDocument &d, double v) { d.style.chordFontSize = v; }, -inf, Fault::notFinite,
         "style.chordFontSize"},
        {[](ChartDocument &d, double v) {
             // Index 1 holds the bad value, so the key path must name the element and not just the
             // list.
             d.sync.preRollBeatTimes = {0, v};
         },
         nan, Fault::notFinite, "sync.preRollBeatTimes[1]"},
        {[](ChartDocument &d, double) { d.metadata.createdAt = QDateTime(); }, 0, Fault::invalidDate,
         "metadata.createdAt"},
        {[](ChartDocument &d, double) { d.metadata.updatedAt = utc("9999-12-31T23:59:59Z").addYears(1); }, 0,
         Fault::invalidDate, "metadata.updatedAt"},
    };
    for (const Case &c : cases) {
        // A fresh small document has no sync beats, so the pushed beat is beats[0].
        ChartDocument document = smallDocument();
        c.damage(document, c.value);
        try {
            ChartDocumentCodec::encode(document);
            ADD_FAILURE() << c.keyPath << " written";
        } catch (const ChartCodingError &error) {
            EXPECT_EQ(error.fault(), c.fault) << c.keyPath;
            EXPECT_EQ(error.keyPath(), QLatin1String(c.keyPath));
        }
    }
}
