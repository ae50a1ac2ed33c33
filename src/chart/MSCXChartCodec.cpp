#include "chart/MSCXChartCodec.h"

#include "chart/ChartFileError.h"
#include "chart/MSCXChartError.h"
#include "chart/TempoFile.h"

#include <QDateTime>
#include <QFileInfo>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace brisola::MSCXChartCodec {

namespace {

constexpr std::int64_t maxMeterPart = 64;

// Every query the reader asks, compiled once. pugixml never fetches external entities or DTDs.
struct Queries {
    pugi::xpath_query measures{"(//Staff[Measure])[1]/Measure"};
    pugi::xpath_query sigN{".//TimeSig/sigN"};
    pugi::xpath_query sigD{".//TimeSig/sigD"};
    pugi::xpath_query lineBreak{".//LayoutBreak[subtype='line']"};
    pugi::xpath_query voice{"./voice"};
    pugi::xpath_query harmonies{".//Harmony"};
    pugi::xpath_query text{".//text"};
    pugi::xpath_query lyrics{"./Lyrics/text"};
    pugi::xpath_query name{".//name"};
    pugi::xpath_query base{".//base"};
    pugi::xpath_query root{".//root"};
    pugi::xpath_query duration{".//duration"};
    pugi::xpath_query durationType{".//durationType"};
    pugi::xpath_query dots{".//dots"};
    pugi::xpath_query chordSymbolAFont{"//Style/chordSymbolAFontFace"};
    pugi::xpath_query chordSymbolFont{"//Style/chordSymbolFontFace"};
    pugi::xpath_query defaultFont{"//Style/defaultFontFace"};
    pugi::xpath_query anyHarmony{"//Harmony"};
};

const Queries &queries()
{
    static const Queries compiled;
    return compiled;
}

// Pre-order successor of `node` inside `context`'s subtree (null at the end); iterative, so a
// deeply nested hostile score cannot exhaust the stack.
pugi::xml_node nextInside(pugi::xml_node node, const pugi::xml_node &context)
{
    if (pugi::xml_node child = node.first_child())
        return child;
    while (node != context && !node.next_sibling())
        node = node.parent();
    return node == context ? pugi::xml_node() : node.next_sibling();
}

// The XPath string value of an element: all text below it, in document order.
std::string elementText(const pugi::xml_node &element)
{
    std::string out;
    for (pugi::xml_node node = element.first_child(); node; node = nextInside(node, element)) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            out += node.value();
    }
    return out;
}

// The XPath string value of a node: an attribute's value, a text node's text, or all text below.
std::string stringValue(const pugi::xpath_node &found)
{
    if (found.attribute())
        return found.attribute().value();
    const pugi::xml_node node = found.node();
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        return node.value();
    return elementText(node);
}

pugi::xpath_node first(const pugi::xpath_query &query, const pugi::xml_node &context)
{
    try {
        return query.evaluate_node(context);
    } catch (const pugi::xpath_exception &) {
        return {};
    }
}

pugi::xpath_node_set all(const pugi::xpath_query &query, const pugi::xml_node &context)
{
    try {
        return query.evaluate_node_set(context);
    } catch (const pugi::xpath_exception &) {
        return {};
    }
}

std::optional<std::string> queryText(const pugi::xml_node &context, const pugi::xpath_query &query)
{
    const pugi::xpath_node found = first(query, context);
    if (!found)
        return std::nullopt;
    return stringValue(found);
}

std::optional<long long> queryInteger(const pugi::xml_node &context, const pugi::xpath_query &query)
{
    const std::optional<std::string> text = queryText(context, query);
    return text ? TempoFile::wholeNumber(*text) : std::nullopt;
}

QString cleanedSymbol(QString symbol)
{
    symbol.replace(u'\u266D', u'b');
    symbol.replace(u'\u266F', u'#');
    symbol.replace(QStringLiteral("\u0394"), QStringLiteral("maj"));
    symbol.replace(QStringLiteral("\u00B0"), QStringLiteral("dim"));
    return symbol;
}

QString harmonySymbol(const pugi::xml_node &harmony)
{
    const Queries &q = queries();
    std::optional<std::string> text = queryText(harmony, q.name);
    if (!text)
        text = queryText(harmony, q.text);
    const std::string name = text.value_or(std::string());

    QString bass;
    if (const std::optional<long long> b = queryInteger(harmony, q.base))
        bass = u'/' + tpcName(*b);

    QString symbol;
    if (!name.empty() && name.front() >= 'A' && name.front() <= 'G')
        symbol = QString::fromStdString(name);
    else if (const std::optional<long long> r = queryInteger(harmony, q.root))
        symbol = tpcName(*r) + QString::fromStdString(name);
    else
        symbol = QString::fromStdString(name);
    return cleanedSymbol(symbol + bass);
}

double durationBeats(const pugi::xml_node &element, std::int64_t numerator)
{
    const Queries &q = queries();
    const pugi::xml_node duration = first(q.duration, element).node();
    if (duration && duration.type() == pugi::node_element) {
        const std::optional<long long> z = TempoFile::wholeNumber(duration.attribute("z").value());
        const std::optional<long long> n = TempoFile::wholeNumber(duration.attribute("n").value());
        if (duration.attribute("z") && duration.attribute("n") && z && n && *n > 0)
            return static_cast<double>(*z) / static_cast<double>(*n) * 4;
    }
    const std::string type = queryText(element, q.durationType).value_or("quarter");
    double beats = 1;
    if (type == "whole")
        beats = 4;
    else if (type == "half")
        beats = 2;
    else if (type == "eighth")
        beats = 0.5;
    else if (type == "16th")
        beats = 0.25;
    else if (type == "32nd")
        beats = 0.125;
    else if (type == "measure")
        beats = static_cast<double>(std::max<std::int64_t>(numerator, 1));
    if (const std::optional<long long> dotCount = queryInteger(element, q.dots); dotCount && *dotCount > 0)
        beats *= 2 - std::ldexp(1.0, -static_cast<int>(std::min<long long>(*dotCount, 2000)));
    return beats;
}

struct Contents {
    std::vector<ChartChord> chords;
    std::vector<ChartAnnotation> annotations;
};

ChartChord makeChord(double beat, QString symbol)
{
    ChartChord chord;
    chord.beat = beat;
    chord.symbol = std::move(symbol);
    return chord;
}

ChartAnnotation makeAnnotation(ChartAnnotation::Kind kind, double beat, QString text)
{
    ChartAnnotation annotation;
    annotation.kind = kind;
    annotation.beat = beat;
    annotation.text = std::move(text);
    return annotation;
}

Contents parseContents(const pugi::xml_node &measure, std::int64_t numerator)
{
    const Queries &q = queries();
    Contents contents;
    const pugi::xml_node voice = first(q.voice, measure).node();
    const pugi::xml_node container = voice ? voice : measure;

    double position = 0;
    for (pugi::xml_node element = container.first_child(); element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element)
            continue;
        const std::string_view name = element.name();
        if (name == "Harmony") {
            QString symbol = harmonySymbol(element);
            if (!symbol.isEmpty())
                contents.chords.push_back(makeChord(position, std::move(symbol)));
        } else if (name == "StaffText") {
            const QString text = QString::fromStdString(queryText(element, q.text).value_or("")).trimmed();
            if (text.isEmpty())
                continue;
            if (looksLikeChord(text))
                contents.chords.push_back(makeChord(position, cleanedSymbol(text)));
            else
                contents.annotations.push_back(
                    makeAnnotation(ChartAnnotation::Kind::smallText, position, text));
        } else if (name == "RehearsalMark" || name == "Expression") {
            const std::optional<std::string> text = queryText(element, q.text);
            if (text && !text->empty())
                contents.annotations.push_back(makeAnnotation(name == "RehearsalMark"
                                                                  ? ChartAnnotation::Kind::rehearsalMark
                                                                  : ChartAnnotation::Kind::expression,
                                                              position, QString::fromStdString(*text)));
        } else if (name == "Chord" || name == "Rest") {
            for (const pugi::xpath_node &lyric : all(q.lyrics, element)) {
                const QString syllable = QString::fromStdString(stringValue(lyric)).trimmed();
                if (!syllable.isEmpty())
                    contents.annotations.push_back(
                        makeAnnotation(ChartAnnotation::Kind::smallText, position, syllable));
            }
            position += durationBeats(element, numerator);
        }
    }

    if (!voice) {
        // Without voices the score says nothing about where harmonies fall: spread them evenly.
        const pugi::xpath_node_set harmonies = all(q.harmonies, measure);
        const auto count = static_cast<double>(std::max<std::size_t>(harmonies.size(), 1));
        for (std::size_t i = 0; i < harmonies.size(); ++i) {
            QString symbol = harmonySymbol(harmonies[i].node());
            const bool seen = std::any_of(contents.chords.begin(), contents.chords.end(),
                                          [&](const ChartChord &chord) { return chord.symbol == symbol; });
            if (seen || symbol.isEmpty())
                continue;
            const double slot = numerator > 1 ? static_cast<double>(numerator) * static_cast<double>(i)
                                              : static_cast<double>(i);
            contents.chords.push_back(makeChord(slot / count, std::move(symbol)));
        }
    }
    return contents;
}

std::optional<QString> fontText(const pugi::xml_node &document, const pugi::xpath_query &query)
{
    const std::optional<std::string> text = queryText(document, query);
    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

class ChordPattern {
public:
    ChordPattern()
    {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
            R"re((?i)^(N\.?C\.?|[A-G](?:#|b|♯|♭)?(?:maj|min|m|dim|aug|sus|add|M|Δ|ø|°)?(?:\d{0,2})?(?:[#b♯♭]\d{1,2})*(?:\([^)]*\))?(?:/[A-G](?:#|b|♯|♭)?)?)$)re");
        m_pattern.reset(icu::RegexPattern::compile(source, 0, parseError, status));
        if (U_FAILURE(status))
            m_pattern.reset();
    }

    bool matches(const QString &text) const
    {
        if (!m_pattern)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString input(reinterpret_cast<const UChar *>(text.utf16()),
                                       static_cast<int32_t>(text.size()));
        const std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
        if (U_FAILURE(status) || !matcher)
            return false;
        const bool found = matcher->matches(status);
        return U_SUCCESS(status) && found;
    }

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};

} // namespace

bool looksLikeChord(const QString &text)
{
    static const ChordPattern pattern;
    return pattern.matches(text);
}

QString tpcName(long long tpc)
{
    static const char16_t *const names[] = {u"F♭", u"C♭", u"G♭", u"D♭", u"A♭", u"E♭", u"B♭",
                                            u"F",  u"C",  u"G",  u"D",  u"A",  u"E",  u"B",
                                            u"F♯", u"C♯", u"G♯", u"D♯", u"A♯", u"E♯", u"B♯"};
    if (tpc < 6 || tpc > 26)
        return QStringLiteral("C");
    return QString::fromUtf16(names[tpc - 6]);
}

ChartDocument read(const QUrl &scoreURL, const QString &title, const QString &artist)
{
    const QString path = scoreURL.toLocalFile();
    return readBytes(readWholeFile(path), QFileInfo(path).fileName(), title, artist);
}

ChartDocument readBytes(const QByteArray &bytes, const QString &fileName, const QString &title,
                        const QString &artist)
{
    pugi::xml_document xml;
    const pugi::xml_parse_result parsed = xml.load_buffer(
        bytes.constData(), static_cast<std::size_t>(bytes.size()), pugi::parse_full | pugi::parse_ws_pcdata);
    if (!parsed)
        throw XMLParseError(fileName, QString::fromUtf8(parsed.description()),
                            static_cast<long long>(parsed.offset));

    const Queries &q = queries();
    const pugi::xpath_node_set measureNodes = q.measures.evaluate_node_set(xml);
    if (measureNodes.empty())
        throw MSCXChartError(MSCXChartError::Code::noMeasures);

    ChartDocument document;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    document.metadata.title = title;
    document.metadata.artist = artist;
    document.metadata.createdAt = now;
    document.metadata.updatedAt = now;
    document.sourceMSCXFilename = fileName;

    std::int64_t numerator = 4;
    std::int64_t denominator = 4;
    document.measures.reserve(measureNodes.size());
    for (std::size_t i = 0; i < measureNodes.size(); ++i) {
        const pugi::xml_node node = measureNodes[i].node();
        // Meter parts from the file are bounded so that a hostile score cannot ask for endless beats.
        if (const std::optional<long long> n = queryInteger(node, q.sigN))
            numerator = std::clamp<std::int64_t>(*n, 1, maxMeterPart);
        if (const std::optional<long long> d = queryInteger(node, q.sigD))
            denominator = std::clamp<std::int64_t>(*d, 1, maxMeterPart);

        ChartMeasure measure;
        measure.sourceIndex = static_cast<std::int64_t>(i);
        measure.number =
            TempoFile::wholeNumber(node.attribute("number").value()).value_or(static_cast<long long>(i) + 1);
        Contents contents = parseContents(node, numerator);
        measure.chords = std::move(contents.chords);
        measure.annotations = std::move(contents.annotations);
        measure.breakAfter = static_cast<bool>(first(q.lineBreak, node));
        measure.numerator = numerator;
        measure.denominator = denominator;
        document.measures.push_back(std::move(measure));
    }

    if (const auto font = fontText(xml, q.chordSymbolAFont))
        document.style.chordFontFamily = *font;
    else if (const auto fallbackFont = fontText(xml, q.chordSymbolFont))
        document.style.chordFontFamily = *fallbackFont;
    if (const auto font = fontText(xml, q.defaultFont))
        document.style.textFontFamily = *font;
    document.style.chordEncoding =
        first(q.anyHarmony, xml) ? ChartChordEncoding::harmony : ChartChordEncoding::staffText;
    return document;
}

} // namespace brisola::MSCXChartCodec
