/*
 * Rewrites a saved score file in place so that it carries the chart's title, the brand line and,
 * optionally, a tempo. applyScoreMetadata reads the file within the size limit and parses it with
 * pugixml, keeping every node kind and whitespace-only text. It finds the Score and a Staff, then
 * in order strips branded frames and old tempo marks from the part staffs, sets every font-face
 * style to the brand font, updates the title and composer meta tags, rebuilds the header frame's
 * texts and sets the tempo. Finally it forces a UTF-8 declaration, serialises raw, restores the
 * break after the declaration and writes the file atomically. Each failure is thrown as a
 * MuseScoreEditorBrandingError with its own code.
 */
#include "render/output/MuseScoreEditorBranding.h"

#include "chart/MSCXChartCodec.h"
#include "core/AtomicFile.h"
#include "core/BoundedFile.h"
#include "core/NumberText.h"
#include "core/SourceLimits.h"

#include <QSaveFile>

#include <pugixml.hpp>

#include <array>
#include <set>
#include <string>
#include <string_view>

namespace brisola {

namespace {

// noStaff ignores the detail and falls through to the message after the switch.
QString brandingText(MuseScoreEditorBrandingError::Code code, const QString &detail)
{
    using Code = MuseScoreEditorBrandingError::Code;
    switch (code) {
    case Code::noStaff:
        break;
    case Code::unreadable:
        return QStringLiteral("The score could not be read: ") + detail;
    case Code::malformed:
        return QStringLiteral("The score is not well-formed XML: ") + detail;
    case Code::unwritable:
        return QStringLiteral("The score could not be written: ") + detail;
    }
    return QStringLiteral("The score has no staff to reserve the Brisola header.");
}

} // namespace

MuseScoreEditorBrandingError::MuseScoreEditorBrandingError(Code code, const QString &detail)
    : Error(brandingText(code, detail)), m_code(code)
{}

namespace MuseScoreEditorBranding {
namespace {

// Frames this code creates carry this attribute with the value "1"; later runs use it to find
// those frames, reusing them or removing them.
constexpr const char *brandAttribute = "brisolaBrand";
constexpr const char *brandFont = "Sora";
constexpr const char *musicFont = "Edwin";
// The quarter-note sign that earlier brandings wrote before " =" in part-staff tempo marks, as one
// code point and as its canonical decomposition (what a normalising editor leaves).
constexpr std::string_view oldTempoMarks[] = {"\xF0\x9D\x85\x9F =", "\xF0\x9D\x85\x98\xF0\x9D\x85\xA5 ="};

// Style element names that applySoraTextStyles adds with the brand font whenever the score's Style
// block lacks them.
const std::array<const char *, 63> museScoreFontFaces = {"lyricsOddFontFace",
                                                         "lyricsEvenFontFace",
                                                         "hairpinFontFace",
                                                         "pedalFontFace",
                                                         "chordSymbolAFontFace",
                                                         "chordSymbolBFontFace",
                                                         "romanNumeralFontFace",
                                                         "nashvilleNumberFontFace",
                                                         "voltaFontFace",
                                                         "ottavaFontFace",
                                                         "tupletFontFace",
                                                         "defaultFontFace",
                                                         "titleFontFace",
                                                         "subTitleFontFace",
                                                         "composerFontFace",
                                                         "lyricistFontFace",
                                                         "fingeringFontFace",
                                                         "tabFretNumberFontFace",
                                                         "lhGuitarFingeringFontFace",
                                                         "rhGuitarFingeringFontFace",
                                                         "hammerOnPullOffTappingFontFace",
                                                         "stringNumberFontFace",
                                                         "harpPedalDiagramFontFace",
                                                         "harpPedalTextDiagramFontFace",
                                                         "articulationFontFace",
                                                         "longInstrumentFontFace",
                                                         "shortInstrumentFontFace",
                                                         "partInstrumentFontFace",
                                                         "dynamicsFontFace",
                                                         "expressionFontFace",
                                                         "tempoFontFace",
                                                         "tempoChangeFontFace",
                                                         "metronomeFontFace",
                                                         "measureNumberFontFace",
                                                         "measureNumberAlternateFontFace",
                                                         "mmRestRangeFontFace",
                                                         "translatorFontFace",
                                                         "systemFontFace",
                                                         "staffFontFace",
                                                         "systemTextFontFace",
                                                         "staffTextFontFace",
                                                         "fretDiagramFingeringFontFace",
                                                         "fretDiagramFretNumberFontFace",
                                                         "rehearsalMarkFontFace",
                                                         "repeatPlayCountFontFace",
                                                         "repeatLeftFontFace",
                                                         "repeatRightFontFace",
                                                         "frameFontFace",
                                                         "textLineFontFace",
                                                         "systemTextLineFontFace",
                                                         "noteLineFontFace",
                                                         "glissandoFontFace",
                                                         "bendFontFace",
                                                         "headerFontFace",
                                                         "footerFontFace",
                                                         "copyrightFontFace",
                                                         "pageNumberFontFace",
                                                         "instrumentChangeFontFace",
                                                         "stickingFontFace",
                                                         "figuredBassFontFace",
                                                         "letRingFontFace",
                                                         "whammyBarFontFace",
                                                         "palmMuteFontFace"};

const std::vector<std::string> &soraTextStyles()
{
    // Built on the first call: user1FontFace through user12FontFace, then the fixed list, in that
    // order. The function-local static keeps the vector alive for every caller.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int i = 1; i <= 12; ++i)
            list.push_back("user" + std::to_string(i) + "FontFace");
        list.insert(list.end(), museScoreFontFaces.begin(), museScoreFontFaces.end());
        return list;
    }();
    return names;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    // Example: endsWith("titleFontFace", "FontFace") compares the last 8 characters and is true; a
    // suffix longer than the text gives false without slicing.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The XPath string value: all descendant text in document order.
std::string stringValue(const pugi::xml_node &node)
{
    // Comments and processing instructions add nothing. Element children are walked recursively,
    // so nested markup such as a font element contributes only its text.
    std::string value;
    for (const auto &child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            value += child.value();
        else if (child.type() == pugi::node_element)
            value += stringValue(child);
    }
    return value;
}

void setText(pugi::xml_node node, const std::string &value)
{
    // All children are removed first, elements included, so the node ends with exactly one text
    // child holding the value.
    while (node.first_child())
        node.remove_child(node.first_child());
    node.append_child(pugi::node_pcdata).set_value(value.c_str());
}

pugi::xml_node firstPartOrStaff(const pugi::xml_node &score)
{
    for (const auto &child : score.children()) {
        const std::string_view name = child.name();
        if (child.type() == pugi::node_element && (name == "Part" || name == "Staff"))
            return child;
    }
    return {};
}

// Inserts a new element before the score's first Part or Staff, or at its end.
pugi::xml_node insertBeforeParts(pugi::xml_node score, const char *name)
{
    const pugi::xml_node anchor = firstPartOrStaff(score);
    // When the score has neither a Part nor a Staff child, the new element goes after all existing
    // children.
    return anchor ? score.insert_child_before(name, anchor) : score.append_child(name);
}

void applySoraTextStyles(pugi::xml_node score)
{
    pugi::xml_node style = score.child("Style");
    if (!style)
        style = insertBeforeParts(score, "Style");
    // present records every element name already in Style, so the loop below adds only the listed
    // names that are missing and never duplicates one.
    std::set<std::string> present;
    for (pugi::xml_node child = style.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        present.insert(child.name());
        // Every existing FontFace entry is overwritten, including ones the lists do not name.
        if (endsWith(child.name(), "FontFace"))
            setText(child, brandFont);
    }
    for (const auto &name : soraTextStyles()) {
        if (!present.contains(name))
            setText(style.append_child(name.c_str()), brandFont);
    }
}

void upsertMetaTag(const char *name, const std::string &value, pugi::xml_node score)
{
    // Only the first metaTag whose name attribute matches is rewritten; any later duplicates stay
    // as they are.
    for (pugi::xml_node tag : score.children("metaTag")) {
        if (std::string_view(tag.attribute("name").value()) == name) {
            setText(tag, value);
            return;
        }
    }
    // With no match, a new tag is placed before the parts and given the name attribute and the
    // text.
    pugi::xml_node tag = insertBeforeParts(score, "metaTag");
    tag.append_attribute("name").set_value(name);
    setText(tag, value);
}

void makeHeaderText(pugi::xml_node frame, const char *style, const std::string &text)
{
    // Each call appends a Text element holding a style child and a text child.
    pugi::xml_node node = frame.append_child("Text");
    setText(node.append_child("style"), style);
    setText(node.append_child("text"), text);
}

void upsertChild(const char *name, const std::string &value, pugi::xml_node parent)
{
    pugi::xml_node child = parent.child(name);
    // Only the first child with that name is updated; when there is none, one is appended at the
    // end of the parent.
    setText(child ? child : parent.append_child(name), value);
}

void setTempoText(const std::string &bpmText, pugi::xml_node tempo)
{
    // The text element is emptied and rebuilt as a sym element, then a font element naming the
    // music font, then plain text; for 120 bpm the trailing text is " = 120".
    pugi::xml_node text = tempo.child("text");
    if (!text)
        text = tempo.append_child("text");
    while (text.first_child())
        text.remove_child(text.first_child());
    setText(text.append_child("sym"), "metNoteQuarterUp");
    text.append_child("font").append_attribute("face").set_value(musicFont);
    text.append_child(pugi::node_pcdata).set_value((" = " + bpmText).c_str());
}

void clearPartStaffMarks(pugi::xml_node score)
{
    // Only staffs inside Part elements are scanned here; the score's own Staff children are not.
    for (pugi::xml_node part : score.children("Part")) {
        for (pugi::xml_node staff : part.children("Staff")) {
            for (pugi::xml_node frame = staff.child("VBox"); frame;) {
                // The next sibling is read before a possible removal, because a removed node can
                // no longer be used to step on to its sibling.
                const pugi::xml_node next = frame.next_sibling("VBox");
                if (std::string_view(frame.attribute(brandAttribute).value()) == "1")
                    staff.remove_child(frame);
                frame = next;
            }
            // Only the first Measure of each part staff is searched, and only the Tempo elements
            // directly inside it.
            pugi::xml_node measure = staff.child("Measure");
            for (pugi::xml_node tempo = measure.child("Tempo"); tempo;) {
                const pugi::xml_node next = tempo.next_sibling("Tempo");
                // A Tempo without a text element reads as empty and so never matches an old mark.
                const std::string text =
                    tempo.child("text") ? stringValue(tempo.child("text")) : std::string();
                for (const std::string_view mark : oldTempoMarks) {
                    if (text.starts_with(mark)) {
                        measure.remove_child(tempo);
                        break;
                    }
                }
                tempo = next;
            }
        }
    }
}

// Reuses the first VBox that carries the brand attribute or holds neither Text nor Image.
// Otherwise it creates a new marked VBox before the first Measure, or at the end when the staff
// has none. A reused frame that lacks the mark is not given it.
pugi::xml_node headerFrame(pugi::xml_node staff)
{
    for (pugi::xml_node frame : staff.children("VBox")) {
        const bool marked = std::string_view(frame.attribute(brandAttribute).value()) == "1";
        if (marked || (!frame.child("Text") && !frame.child("Image")))
            return frame;
    }
    const pugi::xml_node firstMeasure = staff.child("Measure");
    pugi::xml_node frame =
        firstMeasure ? staff.insert_child_before("VBox", firstMeasure) : staff.append_child("VBox");
    frame.append_attribute(brandAttribute).set_value("1");
    return frame;
}

void upsertTempo(pugi::xml_node staff, int bpm)
{
    // A staff without any Measure gets no tempo, and no error is raised.
    pugi::xml_node measure = staff.child("Measure");
    if (!measure)
        return;
    // The Tempo goes into the first voice of the first measure when there is one, otherwise
    // directly into the measure; an existing Tempo there is updated rather than duplicated.
    pugi::xml_node container = measure.child("voice") ? measure.child("voice") : measure;
    pugi::xml_node tempo = container.child("Tempo");
    if (!tempo)
        tempo = container.prepend_child("Tempo");
    // Example: bpm 120 stores 120 / 60.0 = 2.0 through decimalText in tempo, while the shown text
    // reads " = 120".
    upsertChild("tempo", decimalText(bpm / 60.0), tempo);
    upsertChild("followText", "1", tempo);
    upsertChild("family", musicFont, tempo);
    setTempoText(std::to_string(bpm), tempo);
}

// Characters that XML 1.0 cannot carry at all; the library would write them raw and leave a file
// no reader accepts, so user text loses them instead.
std::string xmlSafe(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tab, line feed and carriage return are kept, and U+0007 or U+FFFE is dropped. Each
        // UTF-16 unit is tested on its own, so both halves of a surrogate pair pass and the
        // character reaches the UTF-8 result whole.
        if ((u >= 0x20 && u != 0xFFFE && u != 0xFFFF) || u == u'\t' || u == u'\n' || u == u'\r')
            safe.append(c);
    }
    return safe.toStdString();
}

// The document is written as UTF-8 whatever it was read in; a declaration naming another encoding
// would make every reader decode the non-ASCII text wrongly.
void declareUtf8(pugi::xml_document &doc)
{
    // Only the first declaration node is looked at, since the loop returns right after it; a
    // declaration without an encoding attribute is left without one.
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_declaration)
            continue;
        pugi::xml_attribute encoding = node.attribute("encoding");
        // The comparison ignores case, so utf-8 stays as written, while any other name, for
        // example ISO-8859-1, becomes UTF-8.
        if (encoding && QByteArray(encoding.value()).compare("UTF-8", Qt::CaseInsensitive) != 0)
            encoding.set_value("UTF-8");
        return;
    }
}

struct StringWriter : pugi::xml_writer {
    // Collects pugixml's output chunks in order, so the whole document is in one string before the
    // atomic write.
    std::string bytes;
    void write(const void *data, size_t size) override
    {
        bytes.append(static_cast<const char *>(data), size);
    }
};

// The library drops white space between top-level nodes; put back the line break that followed
// the XML declaration so the file still starts the way the engine wrote it.
void keepPrologBreak(const QByteArray &input, std::string &output)
{
    // Runs only when both the input and the output begin with a declaration; otherwise the output
    // stays exactly as pugixml wrote it.
    if (!input.startsWith("<?xml") || output.rfind("<?xml", 0) != 0)
        return;
    const qsizetype inEnd = input.indexOf("?>");
    const size_t outEnd = output.find("?>");
    if (inEnd < 0 || outEnd == std::string::npos)
        return;
    // Copies the run of spaces, tabs and line breaks that follows the input's "?>" to just after
    // the output's "?>". Example: "<?xml ...?>\r\n<root>" copies the two bytes "\r\n".
    qsizetype end = inEnd + 2;
    while (end < input.size() &&
           (input[end] == ' ' || input[end] == '\n' || input[end] == '\r' || input[end] == '\t'))
        ++end;
    output.insert(outEnd + 2, input.constData() + inEnd + 2, size_t(end - inEnd - 2));
}

} // namespace

QString brandLine()
{
    return QStringLiteral("Charted with Brisola");
}

void applyScoreMetadata(const QString &mscxPath, const QString &title, std::optional<int> bpm)
{
    QString readFailure;
    const std::optional<QByteArray> bytes =
        readBoundedFile(mscxPath, SourceLimits::current().scoreFileBytes, &readFailure);
    if (!bytes)
        throw MuseScoreEditorBrandingError(MuseScoreEditorBrandingError::Code::unreadable, readFailure);
    const QByteArray &data = *bytes;

    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(data.constData(), size_t(data.size()), pugi::parse_full | pugi::parse_ws_pcdata);
    // The message carries pugixml's description and the byte offset at which parsing stopped.
    if (!parsed)
        throw MuseScoreEditorBrandingError(MuseScoreEditorBrandingError::Code::malformed,
                                           QStringLiteral("%1 at offset %2.")
                                               .arg(QString::fromUtf8(parsed.description()))
                                               .arg(parsed.offset));

    // The first element named Score anywhere in the document is used; a file with none is reported
    // as noStaff.
    pugi::xml_node score =
        doc.find_node([](const pugi::xml_node &n) { return std::string_view(n.name()) == "Score"; });
    if (!score)
        throw MuseScoreEditorBrandingError(MuseScoreEditorBrandingError::Code::noStaff);
    // The fallback takes the first Staff anywhere in document order, which may lie inside a Part;
    // the header and the tempo then go there.
    pugi::xml_node staff = score.child("Staff");
    if (!staff)
        staff = doc.find_node([](const pugi::xml_node &n) { return std::string_view(n.name()) == "Staff"; });
    if (!staff)
        throw MuseScoreEditorBrandingError(MuseScoreEditorBrandingError::Code::noStaff);

    const std::string titleText = xmlSafe(title);
    const std::string brand = brandLine().toStdString();

    // Clearing runs first, so the part staffs lose their branded frames and old tempo marks before
    // anything new is written.
    clearPartStaffMarks(score);
    applySoraTextStyles(score);
    upsertMetaTag("workTitle", titleText, score);
    upsertMetaTag("composer", brand, score);

    pugi::xml_node frame = headerFrame(staff);
    // The header frame's height becomes 10, replacing any existing value; a new height element
    // goes first among the frame's children.
    if (pugi::xml_node height = frame.child("height"))
        setText(height, "10");
    else
        setText(frame.prepend_child("height"), "10");
    // Every Text child of the frame is removed, so the frame ends with exactly the two header
    // texts below; Image and other children stay.
    for (pugi::xml_node text = frame.child("Text"); text;) {
        const pugi::xml_node next = text.next_sibling("Text");
        frame.remove_child(text);
        text = next;
    }
    makeHeaderText(frame, "title", titleText);
    makeHeaderText(frame, "subtitle", brand);

    if (bpm)
        upsertTempo(staff, *bpm);

    declareUtf8(doc);
    StringWriter writer;
    // format_no_declaration stops pugixml from adding its own declaration, while a parsed one is
    // still a node in the tree and is written with it. format_raw adds no indentation, so the only
    // whitespace is the text kept at parse time.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    keepPrologBreak(data, writer.bytes);

    // The code treats an empty reason as success; a non-empty one becomes an unwritable error
    // carrying that reason.
    const QString reason =
        writeFileAtomically(mscxPath, QByteArray(writer.bytes.data(), qsizetype(writer.bytes.size())));
    if (!reason.isEmpty())
        throw MuseScoreEditorBrandingError(MuseScoreEditorBrandingError::Code::unwritable, reason);
}

} // namespace MuseScoreEditorBranding
} // namespace brisola
