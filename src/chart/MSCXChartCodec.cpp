#include "chart/MSCXChartCodec.h"

#include "chart/ChartFileError.h"
#include "chart/ChartSizeError.h"
#include "chart/MSCXChartError.h"
#include "chart/TempoFile.h"
#include "core/SourceLimits.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brisola::MSCXChartCodec {

namespace {

constexpr std::int64_t maxMeterPart = 64;

// Everything is found by walking the tree by hand: XPath queries walked whole subtrees once per
// query and dominated reading a long score. Each walk finds exactly the nodes its query names, in
// document order. pugixml never fetches external entities or DTDs.

// Plain string equality, inlined: most names differ in their first letter.
bool sameName(const char *a, const char *b)
{
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Whether `node` is an element of that name: a name test matches elements only, never a
// processing instruction of the same name. Text nodes have empty names and fail the first test.
bool isElement(const pugi::xml_node &node, const char *name)
{
    return sameName(node.name(), name) && node.type() == pugi::node_element;
}

pugi::xml_node childElement(const pugi::xml_node &parent, const char *name)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (isElement(child, name))
            return child;
    }
    return {};
}

bool isText(const pugi::xml_node &node)
{
    const pugi::xml_node_type type = node.type();
    return type == pugi::node_pcdata || type == pugi::node_cdata;
}

// Calls `visit` on every node strictly below `context` in document order until it returns false.
// pugixml's own walk is iterative (a deeply nested hostile score cannot exhaust the stack) and
// far cheaper per node than stepping through the node API from here.
template <typename Visit> void forEachBelow(pugi::xml_node context, Visit &&visit)
{
    struct Walker final : pugi::xml_tree_walker {
        explicit Walker(Visit &v) : visit(v) {}
        bool for_each(pugi::xml_node &node) override
        {
            return visit(static_cast<const pugi::xml_node &>(node));
        }
        Visit &visit;
    } walker(visit);
    context.traverse(walker);
}

// The bars: the Measure children of the first Staff element in document order that has any, as
// "(//Staff[Measure])[1]/Measure" finds them. The walk stops at that staff, near the top.
std::vector<pugi::xml_node> barNodes(const pugi::xml_document &xml)
{
    pugi::xml_node staff;
    forEachBelow(xml, [&](const pugi::xml_node &node) {
        if (isElement(node, "Staff") && childElement(node, "Measure"))
            staff = node;
        return !staff;
    });
    std::vector<pugi::xml_node> bars;
    for (pugi::xml_node child = staff.first_child(); child; child = child.next_sibling()) {
        if (isElement(child, "Measure"))
            bars.push_back(child);
    }
    return bars;
}

// The XPath string value of an element (all text below it, in document order); empty for a null
// node. Most elements hold a single text node, whose value is used in place.
class ElementText {
public:
    explicit ElementText(const pugi::xml_node &element)
    {
        const pugi::xml_node child = element.first_child();
        const pugi::xml_node_type type = child.type(); // node_null without a child
        if (type == pugi::node_null)
            return;
        if ((type == pugi::node_pcdata || type == pugi::node_cdata) &&
            child.next_sibling().type() == pugi::node_null) {
            m_view = child.value();
            return;
        }
        forEachBelow(element, [this](const pugi::xml_node &node) {
            if (isText(node))
                m_joined += node.value();
            return true;
        });
        m_view = m_joined;
    }
    ElementText(const ElementText &) = delete;
    ElementText &operator=(const ElementText &) = delete;

    std::string_view view() const { return m_view; }
    QString toQString() const
    {
        return QString::fromUtf8(m_view.data(), static_cast<qsizetype>(m_view.size()));
    }

private:
    std::string m_joined;
    std::string_view m_view;
};

// The text of a query's first node, none when it found nothing.
std::optional<QString> textOf(const pugi::xml_node &element)
{
    return element ? std::optional<QString>(ElementText(element).toQString()) : std::nullopt;
}

std::optional<long long> integerOf(const pugi::xml_node &element)
{
    return element ? TempoFile::wholeNumber(ElementText(element).view()) : std::nullopt;
}

// The first element of each name strictly below `context` in document order: what ".//<name>"
// finds first for each of them, in one walk.
template <std::size_t N>
std::array<pugi::xml_node, N> firstDescendants(const pugi::xml_node &context,
                                               const std::array<const char *, N> &names)
{
    std::array<pugi::xml_node, N> found{};
    std::array<bool, N> seen{};
    std::size_t missing = N;
    forEachBelow(context, [&](const pugi::xml_node &node) {
        const char *name = node.name();
        if (*name == 0) // text and comments
            return true;
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i] && sameName(name, names[i])) {
                if (node.type() == pugi::node_element) {
                    found[i] = node;
                    seen[i] = true;
                    --missing;
                }
                break;
            }
        }
        return missing > 0;
    });
    return found;
}

QString cleanedSymbol(QString symbol)
{
    // Nothing to replace in plain ASCII, the common case.
    if (std::all_of(symbol.cbegin(), symbol.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return symbol;
    symbol.replace(u'\u266D', u'b');
    symbol.replace(u'\u266F', u'#');
    symbol.replace(QStringLiteral("\u0394"), QStringLiteral("maj"));
    symbol.replace(QStringLiteral("\u00B0"), QStringLiteral("dim"));
    return symbol;
}

// The names each rule looks for below an element, as ".//<name>" finds them.
constexpr std::array<const char *, 4> harmonyNames{"name", "text", "base", "root"};

// Scores repeat a few chord symbols and syllables many times. Each distinct text is made once
// per read and then shared (implicitly, as QString does) by every chord and annotation holding
// it, which spares most of the allocations of a long score.
class TextPool {
public:
    // UTF-8 text trimmed of whitespace and newlines.
    QString trimmed(std::string_view text)
    {
        const auto [entry, added] = m_trimmed.try_emplace(std::string(text));
        if (added)
            entry->second = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
        return entry->second;
    }

    // A Harmony's symbol from the texts of its name, its root (empty when the name needs none)
    // and its bass. Texts in the DOM hold no NUL, which therefore separates them in the key.
    QString symbol(std::string_view name, std::string_view root, std::string_view bass)
    {
        std::string key;
        key.reserve(name.size() + root.size() + bass.size() + 2);
        key.append(name).append(1, '\0').append(root).append(1, '\0').append(bass);
        const auto [entry, added] = m_symbols.try_emplace(std::move(key));
        if (added) {
            QString symbol = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
            if (const std::optional<long long> r = TempoFile::wholeNumber(root))
                symbol.prepend(tpcName(*r));
            if (const std::optional<long long> b = TempoFile::wholeNumber(bass))
                symbol += u'/' + tpcName(*b);
            entry->second = cleanedSymbol(std::move(symbol));
        }
        return entry->second;
    }

private:
    std::unordered_map<std::string, QString> m_trimmed;
    std::unordered_map<std::string, QString> m_symbols;
};

// `found` holds the first ".//name", ".//text", ".//base" and ".//root" of a Harmony element.
QString harmonySymbol(const std::array<pugi::xml_node, 4> &found, TextPool &pool)
{
    const auto &[nameNode, textNode, baseNode, rootNode] = found;
    // The text of ".//name", else of ".//text", else empty.
    const ElementText name(nameNode ? nameNode : textNode);
    const std::string_view nameText = name.view();
    // A name starting with a letter from A to G is a whole chord; otherwise the root goes first.
    const bool wholeChord = !nameText.empty() && nameText.front() >= 'A' && nameText.front() <= 'G';
    // A missing root or bass has empty text, which reads as no integer: both add nothing.
    const ElementText root(wholeChord ? pugi::xml_node() : rootNode);
    const ElementText bass(baseNode);
    return pool.symbol(nameText, root.view(), bass.view());
}

// `found` holds the first ".//duration", ".//durationType" and ".//dots" of a Chord or Rest.
double durationBeats(const std::array<pugi::xml_node, 4> &found, std::int64_t numerator)
{
    const auto &[duration, durationType, dots, unused] = found;
    if (duration) {
        const pugi::xml_attribute zAttribute = duration.attribute("z");
        const pugi::xml_attribute nAttribute = duration.attribute("n");
        const std::optional<long long> z = TempoFile::wholeNumber(zAttribute.value());
        const std::optional<long long> n = TempoFile::wholeNumber(nAttribute.value());
        if (zAttribute && nAttribute && z && n && *n > 0)
            return static_cast<double>(*z) / static_cast<double>(*n) * 4;
    }
    const ElementText typeText(durationType);
    const std::string_view type = durationType ? typeText.view() : std::string_view("quarter");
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
    if (const std::optional<long long> dotCount = integerOf(dots); dotCount && *dotCount > 0)
        beats *= 2 - std::ldexp(1.0, -static_cast<int>(std::min<long long>(*dotCount, 2000)));
    return beats;
}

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

// The element names a bar's walk acts on, told apart once per node.
enum class Name : std::uint8_t {
    other,
    Chord,
    Expression,
    Harmony,
    LayoutBreak,
    Lyrics,
    RehearsalMark,
    Rest,
    StaffText,
    base,
    dots,
    duration,
    durationType,
    name,
    root,
    sigD,
    sigN,
    text,
};

Name nameOf(const char *text)
{
    const auto is = [text](const char *name) { return sameName(text, name); };
    switch (*text) {
    case 'C':
        return is("Chord") ? Name::Chord : Name::other;
    case 'E':
        return is("Expression") ? Name::Expression : Name::other;
    case 'H':
        return is("Harmony") ? Name::Harmony : Name::other;
    case 'L':
        return is("LayoutBreak") ? Name::LayoutBreak : is("Lyrics") ? Name::Lyrics : Name::other;
    case 'R':
        return is("RehearsalMark") ? Name::RehearsalMark : is("Rest") ? Name::Rest : Name::other;
    case 'S':
        return is("StaffText") ? Name::StaffText : Name::other;
    case 'b':
        return is("base") ? Name::base : Name::other;
    case 'd':
        return is("dots")           ? Name::dots
               : is("duration")     ? Name::duration
               : is("durationType") ? Name::durationType
                                    : Name::other;
    case 'n':
        return is("name") ? Name::name : Name::other;
    case 'r':
        return is("root") ? Name::root : Name::other;
    case 's':
        return is("sigD") ? Name::sigD : is("sigN") ? Name::sigN : Name::other;
    case 't':
        return is("text") ? Name::text : Name::other;
    default:
        return Name::other;
    }
}

// One child element of the container (the bar's first voice, or the bar itself without a voice)
// with the nodes its rule reads: the first element of each of its kind's names below it, placed
// as slotOf says.
struct Item {
    enum class Kind { harmony, staffText, rehearsalMark, expression, chordOrRest, other };
    Kind kind = Kind::other;
    std::array<pugi::xml_node, 4> found{};
};

Item::Kind itemKind(Name name)
{
    switch (name) {
    case Name::Harmony:
        return Item::Kind::harmony;
    case Name::StaffText:
        return Item::Kind::staffText;
    case Name::RehearsalMark:
        return Item::Kind::rehearsalMark;
    case Name::Expression:
        return Item::Kind::expression;
    case Name::Chord:
    case Name::Rest:
        return Item::Kind::chordOrRest;
    default:
        return Item::Kind::other;
    }
}

// Where a descendant of that name goes in an item's `found`; -1 when the item's rule ignores it.
int slotOf(Item::Kind kind, Name name)
{
    switch (kind) {
    case Item::Kind::harmony:
        return name == Name::name   ? 0
               : name == Name::text ? 1
               : name == Name::base ? 2
               : name == Name::root ? 3
                                    : -1;
    case Item::Kind::staffText:
    case Item::Kind::rehearsalMark:
    case Item::Kind::expression:
        return name == Name::text ? 0 : -1;
    case Item::Kind::chordOrRest:
        return name == Name::duration ? 0 : name == Name::durationType ? 1 : name == Name::dots ? 2 : -1;
    case Item::Kind::other:
        break;
    }
    return -1;
}

// Everything a bar's rules read, from one walk of its subtree in document order.
struct MeasureScan {
    pugi::xml_node sigN;                   // first of ".//TimeSig/sigN"
    pugi::xml_node sigD;                   // first of ".//TimeSig/sigD"
    bool lineBreak = false;                // ".//LayoutBreak[subtype='line']" finds a node
    std::vector<pugi::xml_node> harmonies; // ".//Harmony", gathered only for a bar without voice
    std::vector<Item> items;               // the container's child elements a rule reads, in order
    // "./Lyrics/text" of the Chord and Rest items, in document order, by item index.
    std::vector<std::pair<std::size_t, pugi::xml_node>> lyrics;

    void clear()
    {
        sigN = {};
        sigD = {};
        lineBreak = false;
        harmonies.clear();
        items.clear();
        lyrics.clear();
    }
};

// Whether a LayoutBreak has a subtype child whose string value is exactly "line".
bool isLineBreak(const pugi::xml_node &layoutBreak)
{
    for (pugi::xml_node child = layoutBreak.first_child(); child; child = child.next_sibling()) {
        if (isElement(child, "subtype") && ElementText(child).view() == "line")
            return true;
    }
    return false;
}

// Walks a bar once. Depth 0 is the bar's children. The container's children sit at `itemDepth`
// (1 inside the first voice, 0 without a voice); every node deeper than an item until the next
// node at or above that depth lies below the item, which is how each item's first names are
// found in the same pass. Text nodes have no name and no children, so they are passed over.
class MeasureWalker final : public pugi::xml_tree_walker {
public:
    MeasureWalker(MeasureScan &scan, const pugi::xml_node &voice)
        : m_scan(scan), m_voice(voice), m_itemDepth(voice ? 1 : 0), m_inContainer(!voice)
    {}

    bool for_each(pugi::xml_node &node) override
    {
        // Text and comment nodes have no name (nor children) and need nothing.
        const char *name = node.name();
        if (*name != 0)
            visitNamed(node, name);
        return true;
    }

private:
    void visitNamed(const pugi::xml_node &node, const char *text)
    {
        const Name name = nameOf(text);
        const int level = depth();
        if (level > m_itemDepth) {
            if (m_item)
                readBelowItem(node, name, level);
        } else if (level == m_itemDepth) {
            m_item = nullptr;
            const Item::Kind kind = itemKind(name);
            if (m_inContainer && kind != Item::Kind::other && node.type() == pugi::node_element) {
                m_scan.items.push_back({kind, {}});
                m_item = &m_scan.items.back();
                m_seen = 0;
                m_inLyrics = false;
            }
        } else { // a child of a bar with voices
            m_inContainer = node == m_voice;
            m_item = nullptr;
        }
        if (name != Name::other)
            readMeasureFacts(node, name);
    }

    void readBelowItem(const pugi::xml_node &node, Name name, int level)
    {
        if (m_item->kind == Item::Kind::chordOrRest) {
            if (level == m_itemDepth + 1)
                m_inLyrics = name == Name::Lyrics && node.type() == pugi::node_element;
            else if (level == m_itemDepth + 2 && m_inLyrics && name == Name::text &&
                     node.type() == pugi::node_element)
                m_scan.lyrics.emplace_back(m_scan.items.size() - 1, node);
        }
        const int slot = slotOf(m_item->kind, name);
        if (slot >= 0 && (m_seen & (1U << slot)) == 0 && node.type() == pugi::node_element) {
            m_item->found[static_cast<std::size_t>(slot)] = node;
            m_seen |= 1U << slot;
        }
    }

    void readMeasureFacts(const pugi::xml_node &node, Name name)
    {
        switch (name) {
        case Name::sigN:
        case Name::sigD: {
            pugi::xml_node &slot = name == Name::sigN ? m_scan.sigN : m_scan.sigD;
            if (!slot && node.type() == pugi::node_element && isElement(node.parent(), "TimeSig"))
                slot = node;
            break;
        }
        case Name::LayoutBreak:
            if (!m_scan.lineBreak && node.type() == pugi::node_element)
                m_scan.lineBreak = isLineBreak(node);
            break;
        case Name::Harmony:
            if (!m_voice && node.type() == pugi::node_element)
                m_scan.harmonies.push_back(node);
            break;
        default:
            break;
        }
    }

    MeasureScan &m_scan;
    const pugi::xml_node m_voice;
    const int m_itemDepth;
    bool m_inContainer;
    Item *m_item = nullptr;  // the item whose subtree the walk is in
    unsigned m_seen = 0;     // bit i: the current item's found[i] is set
    bool m_inLyrics = false; // the walk is below a Lyrics child of the current item
};

void scanMeasure(const pugi::xml_node &measure, const pugi::xml_node &voice, MeasureScan &scan)
{
    scan.clear();
    MeasureWalker walker(scan, voice);
    pugi::xml_node root = measure;
    root.traverse(walker);
}

struct Contents {
    std::vector<ChartChord> chords;
    std::vector<ChartAnnotation> annotations;
};

Contents parseContents(const MeasureScan &scan, std::int64_t numerator, TextPool &pool)
{
    Contents contents;
    // Room for the most each list can get, so that neither grows step by step.
    std::size_t chordCount = scan.harmonies.size();
    std::size_t annotationCount = scan.lyrics.size();
    for (const Item &item : scan.items) {
        chordCount += item.kind == Item::Kind::harmony || item.kind == Item::Kind::staffText;
        annotationCount += item.kind == Item::Kind::staffText || item.kind == Item::Kind::rehearsalMark ||
                           item.kind == Item::Kind::expression;
    }
    contents.chords.reserve(chordCount);
    contents.annotations.reserve(annotationCount);
    double position = 0;
    std::size_t lyric = 0;
    for (std::size_t index = 0; index < scan.items.size(); ++index) {
        const Item &item = scan.items[index];
        switch (item.kind) {
        case Item::Kind::harmony:
            if (QString symbol = harmonySymbol(item.found, pool); !symbol.isEmpty())
                contents.chords.push_back(makeChord(position, std::move(symbol)));
            break;
        case Item::Kind::staffText: {
            const QString text = pool.trimmed(ElementText(item.found[0]).view());
            if (text.isEmpty())
                break;
            if (looksLikeChord(text))
                contents.chords.push_back(makeChord(position, cleanedSymbol(text)));
            else
                contents.annotations.push_back(
                    makeAnnotation(ChartAnnotation::Kind::smallText, position, text));
            break;
        }
        case Item::Kind::rehearsalMark:
        case Item::Kind::expression: {
            std::optional<QString> text = textOf(item.found[0]);
            if (text && !text->isEmpty())
                contents.annotations.push_back(makeAnnotation(item.kind == Item::Kind::rehearsalMark
                                                                  ? ChartAnnotation::Kind::rehearsalMark
                                                                  : ChartAnnotation::Kind::expression,
                                                              position, std::move(*text)));
            break;
        }
        case Item::Kind::chordOrRest:
            for (; lyric < scan.lyrics.size() && scan.lyrics[lyric].first == index; ++lyric) {
                QString syllable = pool.trimmed(ElementText(scan.lyrics[lyric].second).view());
                if (!syllable.isEmpty())
                    contents.annotations.push_back(
                        makeAnnotation(ChartAnnotation::Kind::smallText, position, std::move(syllable)));
            }
            position += durationBeats(item.found, numerator);
            break;
        case Item::Kind::other:
            break;
        }
    }

    // Without a voice the score says nothing about where harmonies fall: spread them evenly.
    const std::vector<pugi::xml_node> &harmonies = scan.harmonies;
    if (harmonies.empty())
        return contents;
    const auto count = static_cast<double>(harmonies.size());
    QSet<QString> seen;
    for (const ChartChord &chord : contents.chords)
        seen.insert(chord.symbol);
    for (std::size_t i = 0; i < harmonies.size(); ++i) {
        QString symbol = harmonySymbol(firstDescendants<4>(harmonies[i], harmonyNames), pool);
        if (symbol.isEmpty() || seen.contains(symbol))
            continue;
        seen.insert(symbol);
        const double slot =
            numerator > 1 ? static_cast<double>(numerator) * static_cast<double>(i) : static_cast<double>(i);
        contents.chords.push_back(makeChord(slot / count, std::move(symbol)));
    }
    return contents;
}

// The document-wide facts, from one walk that stops once all are known.
struct DocumentScan {
    pugi::xml_node chordSymbolAFont; // first of "//Style/chordSymbolAFontFace"
    pugi::xml_node chordSymbolFont;  // first of "//Style/chordSymbolFontFace"
    pugi::xml_node defaultFont;      // first of "//Style/defaultFontFace"
    bool anyHarmony = false;         // "//Harmony" finds a node
};

DocumentScan scanDocument(const pugi::xml_document &xml)
{
    DocumentScan scan;
    forEachBelow(xml, [&](const pugi::xml_node &node) {
        const char *name = node.name();
        if (sameName(name, "Harmony")) {
            scan.anyHarmony = scan.anyHarmony || node.type() == pugi::node_element;
        } else {
            pugi::xml_node *slot = nullptr;
            if (sameName(name, "chordSymbolAFontFace"))
                slot = &scan.chordSymbolAFont;
            else if (sameName(name, "chordSymbolFontFace"))
                slot = &scan.chordSymbolFont;
            else if (sameName(name, "defaultFontFace"))
                slot = &scan.defaultFont;
            if (slot && !*slot && node.type() == pugi::node_element && isElement(node.parent(), "Style"))
                *slot = node;
        }
        // The plain chord font only matters without the first choice.
        return !(scan.anyHarmony && scan.chordSymbolAFont && scan.defaultFont);
    });
    return scan;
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

    // Matchers are not safe to share between threads: each thread keeps one and resets it onto
    // every text, which costs far less than making a matcher per text.
    bool matches(const QString &text) const
    {
        if (!m_pattern)
            return false;
        struct Matching {
            icu::UnicodeString input; // outlives the matcher, which refers to it
            std::unique_ptr<icu::RegexMatcher> matcher;
        };
        thread_local Matching matching;
        UErrorCode status = U_ZERO_ERROR;
        if (!matching.matcher) {
            matching.matcher.reset(m_pattern->matcher(status));
            if (U_FAILURE(status) || !matching.matcher) {
                matching.matcher.reset();
                return false;
            }
        }
        matching.input.setTo(false, reinterpret_cast<const UChar *>(text.utf16()),
                             static_cast<int32_t>(text.size()));
        matching.matcher->reset(matching.input);
        const bool found = matching.matcher->matches(status);
        return U_SUCCESS(status) && found;
    }

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};

constexpr unsigned parseOptions = pugi::parse_full | pugi::parse_ws_pcdata;

// Whether pugixml reads these bytes as UTF-8 whether or not it is given their terminating NUL
// too: they start with "<" and a byte other than NUL (no byte order mark, no UTF-16 or UTF-32
// pattern), and an XML declaration up to its first "?" names nothing like Latin-1. Judged
// conservatively; anything in doubt counts as not.
bool readsAsUtf8(const QByteArray &bytes)
{
    if (bytes.size() < 6 || bytes[0] != '<' || bytes[1] == '\0')
        return false;
    if (!bytes.startsWith("<?xm"))
        return true;
    const qsizetype end = bytes.indexOf('?', 2);
    if (end < 0)
        return false;
    const QByteArray declaration = bytes.left(end).toLower();
    return !declaration.contains("latin") && !declaration.contains("8859");
}

void throwUnlessParsed(const pugi::xml_parse_result &parsed, const QString &fileName)
{
    if (!parsed)
        throw XMLParseError(fileName, QString::fromUtf8(parsed.description()),
                            static_cast<long long>(parsed.offset));
}

// The bars of the first staff that has any, counted in the bytes before a tree is built: the tree
// of a score is several times its size, so a score with far more bars than a chart holds is
// refused before it takes that memory. Counts "<Measure" tags from the first one to the end of
// its staff; the tree's own count is checked again after the parse.
std::size_t barsBeforeParsing(const QByteArray &bytes)
{
    const std::string_view xml(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Looks for the pattern's capital letter with memchr and checks the rest around it: a plain find
    // stops at every "<" of the score, and the scan was a large part of a read.
    const auto find = [&](std::string_view pattern, std::size_t from) {
        const std::size_t anchor = pattern.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        for (std::size_t at = from + anchor; at < xml.size();) {
            const void *hit = std::memchr(xml.data() + at, pattern[anchor], xml.size() - at);
            if (!hit)
                break;
            const auto found = static_cast<std::size_t>(static_cast<const char *>(hit) - xml.data());
            if (xml.substr(found - anchor, pattern.size()) == pattern)
                return found - anchor;
            at = found + 1;
        }
        return std::string_view::npos;
    };
    const auto isTag = [&](std::size_t at) {
        const std::size_t after = at + std::string_view("<Measure").size();
        return after < xml.size() && (xml[after] == '>' || xml[after] == '/' || xml[after] == ' ' ||
                                      xml[after] == '\t' || xml[after] == '\n' || xml[after] == '\r');
    };
    std::size_t at = find("<Measure", 0);
    while (at != std::string_view::npos && !isTag(at))
        at = find("<Measure", at + 1);
    if (at == std::string_view::npos)
        return 0;
    const std::size_t end = std::min(find("</Staff", at), xml.size());
    std::size_t count = 0;
    for (; at != std::string_view::npos && at < end; at = find("<Measure", at + 1))
        count += isTag(at);
    return count;
}

ChartDocument readDocument(const pugi::xml_document &xml, const QString &fileName, const QString &title,
                           const QString &artist)
{
    const std::vector<pugi::xml_node> measureNodes = barNodes(xml);
    if (measureNodes.empty())
        throw MSCXChartError(MSCXChartError::Code::noMeasures);
    const SourceLimits &limits = SourceLimits::current();
    ChartSizeError::check(ChartSizeError::Part::bars, measureNodes.size(), limits.chartBars);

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
    MeasureScan scan;
    TextPool pool;
    for (std::size_t i = 0; i < measureNodes.size(); ++i) {
        const pugi::xml_node node = measureNodes[i];
        // The container is the first of "./voice", or the bar itself when it has none.
        scanMeasure(node, childElement(node, "voice"), scan);
        // Meter parts from the file are bounded so that a hostile score cannot ask for endless beats.
        if (const std::optional<long long> n = integerOf(scan.sigN))
            numerator = std::clamp<std::int64_t>(*n, 1, maxMeterPart);
        if (const std::optional<long long> d = integerOf(scan.sigD))
            denominator = std::clamp<std::int64_t>(*d, 1, maxMeterPart);

        ChartMeasure measure;
        measure.sourceIndex = static_cast<std::int64_t>(i);
        measure.number =
            TempoFile::wholeNumber(node.attribute("number").value()).value_or(static_cast<long long>(i) + 1);
        Contents contents = parseContents(scan, numerator, pool);
        ChartSizeError::check(ChartSizeError::Part::chordsInBar, contents.chords.size(), limits.chordsPerBar);
        measure.chords = std::move(contents.chords);
        measure.annotations = std::move(contents.annotations);
        measure.breakAfter = scan.lineBreak;
        measure.numerator = numerator;
        measure.denominator = denominator;
        document.measures.push_back(std::move(measure));
    }

    const DocumentScan facts = scanDocument(xml);
    if (const auto font = textOf(facts.chordSymbolAFont))
        document.style.chordFontFamily = *font;
    else if (const auto fallbackFont = textOf(facts.chordSymbolFont))
        document.style.chordFontFamily = *fallbackFont;
    if (const auto font = textOf(facts.defaultFont))
        document.style.textFontFamily = *font;
    document.style.chordEncoding =
        facts.anyHarmony ? ChartChordEncoding::harmony : ChartChordEncoding::staffText;
    return document;
}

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
    const QString fileName = QFileInfo(path).fileName();
    QByteArray bytes = readWholeFile(path, SourceLimits::current().scoreFileBytes);
    ChartSizeError::check(ChartSizeError::Part::bars, barsBeforeParsing(bytes),
                          SourceLimits::current().chartBars);
    if (!readsAsUtf8(bytes))
        return readBytes(bytes, fileName, title, artist);
    // Parsed in place, as pugixml's own file loading does, which spares a copy of the whole file.
    // With its terminating NUL the buffer is exactly what load_buffer would copy and parse, so
    // documents and error offsets come out the same. The DOM points into `bytes`.
    pugi::xml_document xml;
    throwUnlessParsed(
        xml.load_buffer_inplace(bytes.data(), static_cast<std::size_t>(bytes.size()) + 1, parseOptions),
        fileName);
    return readDocument(xml, fileName, title, artist);
}

ChartDocument readBytes(const QByteArray &bytes, const QString &fileName, const QString &title,
                        const QString &artist)
{
    ChartSizeError::check(ChartSizeError::Part::bars, barsBeforeParsing(bytes),
                          SourceLimits::current().chartBars);
    pugi::xml_document xml;
    throwUnlessParsed(
        xml.load_buffer(bytes.constData(), static_cast<std::size_t>(bytes.size()), parseOptions), fileName);
    return readDocument(xml, fileName, title, artist);
}

} // namespace brisola::MSCXChartCodec
