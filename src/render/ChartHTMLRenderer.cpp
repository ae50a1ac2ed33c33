/*
 * Writes a chart layout as HTML: page gives a whole document with embedded fonts, style sheet, one
 * section per layout page and the page script, parts gives header, system markups and memo
 * separately, and system gives one line. Every row of a system is a CSS grid sharing one column
 * template, the head's width in px then each measure's span in fr, so mark, chord, staff, lyric
 * and note cells line up. Chords and lyrics sit in grid cells of half beats, and the staff is
 * inline SVG of slashes, stems, beams and ties placed from the same beat geometry. With editable,
 * text cells get contenteditable and empty placeholder cells appear, and data-kind, data-measure,
 * data-beat and data-id attributes tie each cell to the document. Fonts and logo are loaded once
 * under a mutex and kept until resetAssets.
 */
#include "render/ChartHTMLRenderer.h"

#include "core/NumberText.h"
#include "core/UuidText.h"
#include "render/ChartA4.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <span>

namespace brisola::ChartHTMLRenderer {

namespace {

// Taken from the layout so every SVG is exactly as tall as the staff block the layout reserved.
constexpr double drawingHeight = ChartA4Layout::staffBlockHeight;
constexpr double barTop = 2;
constexpr double barHeight = 21.75;
constexpr double lineWidth = 0.75;
// Distance between staff lines; also the step between key accidentals.
constexpr double staffSpace = 5.25;
constexpr double slashHalf = 4.53075;
// The slash's corners lie half its width plus or minus its lean from the head: 4.53075 -/+ 1.3125.
constexpr double slashOuter = 5.84325;
constexpr double slashInner = 3.21825;
constexpr double stemWidth = 0.4725;
constexpr double stemTop = 17.75;
constexpr double stemHeight = 13.125;
constexpr double beamHeight = 2.3625;
constexpr double beamStep = 3.4625;
// Tolerance when matching a chord's beat to a grid position, absorbing rounding in stored beats.
constexpr double chordWindow = 0.0001;

// Code points of the music font (Standard Music Font Layout names).
constexpr char16_t gClef = 0xE050;
constexpr char16_t timeSig0 = 0xE080; // timeSig1 … timeSig9 follow in order
constexpr char16_t accidentalFlat = 0xE260;
constexpr char16_t accidentalSharp = 0xE262;
constexpr char16_t restQuarter = 0xE4E5;

// Leads with a space so it can follow the last attribute inside an open tag.
const QString editableAttribute = QStringLiteral(" contenteditable=\"plaintext-only\"");

// An unreadable resource gives an empty string rather than an error.
QString readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Absent when the locator has no path for the name or the file cannot be opened.
std::optional<QByteArray> readFile(const ResourceLocator &locator, const QString &name)
{
    const auto path = locator.path(name);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The mutex guards both members; assets stays null until the first assets() call and after each
// resetAssets.
struct AssetCache {
    QMutex mutex;
    std::optional<ResourceLocator> locator;
    std::unique_ptr<Assets> assets;
};

AssetCache &assetCache()
{
    static AssetCache cache;
    return cache;
}

// Text output of one page; everything goes through here so the buffer is reserved once.
class Writer {
public:
    // Appends to the caller's string through a reference, so the string must outlive the writer.
    explicit Writer(QString &out, bool editable) : m_out(out), m_editable(editable) {}

    Writer &operator<<(QLatin1StringView text)
    {
        m_out += text;
        return *this;
    }
    Writer &operator<<(const QString &text)
    {
        m_out += text;
        return *this;
    }
    Writer &operator<<(QChar c)
    {
        m_out += c;
        return *this;
    }
    Writer &operator<<(const char *text)
    {
        m_out += QLatin1StringView(text);
        return *this;
    }
    // A computed length or coordinate: the shortest text that reads back exactly, with a fraction.
    Writer &number(double value)
    {
        m_out += QLatin1StringView(decimalText(value).c_str());
        return *this;
    }
    Writer &integer(std::int64_t value)
    {
        m_out += QString::number(value);
        return *this;
    }
    Writer &text(const QString &userText)
    {
        appendEscaped(userText);
        return *this;
    }
    Writer &id(const QUuid &uuid)
    {
        m_out += uuidText(uuid);
        return *this;
    }
    Writer &editable()
    {
        if (m_editable)
            m_out += editableAttribute;
        return *this;
    }
    bool isEditable() const { return m_editable; }

    // Runs of plain characters are copied in one append each; e.g. "a<b" becomes "a&lt;b". Only
    // these four characters change, and attributes written here are double-quoted.
    void appendEscaped(const QString &text)
    {
        // One pass gives the same text as replacing & first, then <, > and ".
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            const char *entity = nullptr;
            switch (c) {
            case u'&':
                entity = "&amp;";
                break;
            case u'<':
                entity = "&lt;";
                break;
            case u'>':
                entity = "&gt;";
                break;
            case u'"':
                entity = "&quot;";
                break;
            default:
                continue;
            }
            m_out += QStringView(text).mid(start, i - start);
            m_out += QLatin1StringView(entity);
            start = i + 1;
        }
        m_out += QStringView(text).mid(start);
    }

private:
    QString &m_out;
    bool m_editable;
};

std::int64_t beatsOf(const ChartMeasure &measure)
{
    // The count of beats drawn and of grid column pairs, clamped into 1 ... maxBeats.
    return std::clamp<std::int64_t>(measure.numerator, 1, maxBeats);
}

std::int64_t weightOf(const ChartMeasure &measure)
{
    // The same clamp as the layout's slot widths, so the fr weights match the widths the layout
    // computed.
    return std::clamp<std::int64_t>(measure.span.value_or(1), 1, 8);
}

void beatAttribute(Writer &w, double position)
{
    // Whole beats print as integers ("2"), others through decimalText ("2.5"); the 1e15 bound
    // keeps the int64 conversion exact.
    if (position == std::floor(position) && std::abs(position) < 1e15)
        w.integer(std::int64_t(position));
    else
        w.number(position);
}

const ChartChord *chordAt(const ChartMeasure &measure, double position)
{
    for (const ChartChord &chord : measure.chords) {
        // The first chord in document order in the half beat starting at position, less the
        // tolerance: for position 1 that is beats 0.9999 up to 1.4999, so a chord at 1.25 counts
        // as on the beat.
        if (chord.beat >= position - chordWindow && chord.beat < position + 0.5 - chordWindow)
            return &chord;
    }
    return nullptr;
}

bool hasChordOnBeat(const ChartMeasure &measure, std::int64_t beat)
{
    return chordAt(measure, double(beat)) != nullptr;
}

bool hasOffbeatChord(const ChartMeasure &measure, std::int64_t beat)
{
    return chordAt(measure, double(beat) + 0.5) != nullptr;
}

ChartBeatRhythm figureAt(const ChartMeasure &measure, std::int64_t beat)
{
    // A stored figure wins unless it is quarter or the rhythm is too short; otherwise an offbeat
    // chord makes the beat eighths.
    if (measure.rhythm && beat < std::int64_t(measure.rhythm->size()) &&
        (*measure.rhythm)[std::size_t(beat)] != ChartBeatRhythm::quarter)
        return (*measure.rhythm)[std::size_t(beat)];
    return hasOffbeatChord(measure, beat) ? ChartBeatRhythm::eighths : ChartBeatRhythm::quarter;
}

std::span<const double> headFractions(ChartBeatRhythm figure)
{
    // Note-head centres as fractions of the beat's width; a rest has none.
    static constexpr std::array<double, 1> quarter{0.5};
    static constexpr std::array<double, 2> eighths{0.25, 0.75};
    static constexpr std::array<double, 2> dotted{0.125, 0.875};
    static constexpr std::array<double, 3> triplet{1.0 / 6.0, 0.5, 5.0 / 6.0};
    static constexpr std::array<double, 4> sixteenths{0.125, 0.375, 0.625, 0.875};
    switch (figure) {
    case ChartBeatRhythm::quarter:
        return quarter;
    case ChartBeatRhythm::eighths:
        return eighths;
    case ChartBeatRhythm::dottedEighth:
        return dotted;
    case ChartBeatRhythm::triplet:
        return triplet;
    case ChartBeatRhythm::sixteenths:
        return sixteenths;
    case ChartBeatRhythm::rest:
        break;
    }
    return {};
}

void rect(Writer &w, double x, double y, double width, double height)
{
    w << "<rect x=\"";
    w.number(x) << "\" y=\"";
    w.number(y) << "\" width=\"";
    w.number(width) << "\" height=\"";
    w.number(height) << "\"/>";
}

void staffLines(Writer &w, double width)
{
    // Five lines, 5.25 apart from barTop, each a thin filled rectangle.
    for (int i = 0; i < 5; ++i)
        rect(w, 0, barTop + staffSpace * i, width, lineWidth);
}

void glyph(Writer &w, double x, double y, const char *fontSize, bool centred, const QString &glyphs)
{
    w << "<text class=\"glyph\" x=\"";
    w.number(x) << "\" y=\"";
    w.number(y) << "\" font-size=\"" << fontSize << '"';
    if (centred)
        w << " text-anchor=\"middle\"";
    w << '>' << glyphs << "</text>";
}

QString meterDigits(std::int64_t value)
{
    // Values below 1 show as 1; each decimal digit maps to the glyph at the same offset from
    // timeSig0, so 12 becomes two glyphs.
    const QString digits = QString::number(std::max<std::int64_t>(value, 1));
    QString glyphs;
    glyphs.reserve(digits.size());
    for (const QChar digit : digits)
        glyphs += QChar(char16_t(timeSig0 + (digit.unicode() - u'0')));
    return glyphs;
}

void svgOpen(Writer &w, double width)
{
    w << "<svg class=\"staff\" viewBox=\"0 0 ";
    w.number(width) << ' ';
    w.number(drawingHeight) << "\" height=\"";
    // preserveAspectRatio none lets the drawing stretch to its grid cell's width while coordinates
    // stay in points.
    w.number(drawingHeight) << "px\" preserveAspectRatio=\"none\">";
}

void headCell(Writer &w, const ChartA4Layout::System &system)
{
    const double width = system.head.width();
    svgOpen(w, width);
    staffLines(w, width);
    rect(w, 0, barTop, lineWidth, barHeight);
    glyph(w, 5.0, 17.75, "21px", false, QString(QChar(gClef)));
    // Vertical offsets, in staff spaces below the top line, of the first to seventh accidental in
    // order.
    static constexpr std::array<double, 7> sharps{0, 1.5, -0.5, 1, 2.5, 0.5, 2};
    static constexpr std::array<double, 7> flats{2, 0.5, 2.5, 1, 3, 1.5, 3.5};
    // The count is capped at 7 and the sign picks sharps or flats; zero draws none.
    const int count = std::min(std::abs(system.keyAccidentals), 7);
    const bool sharp = system.keyAccidentals > 0;
    for (int i = 0; i < count; ++i) {
        const double position = sharp ? sharps[std::size_t(i)] : flats[std::size_t(i)];
        glyph(w, 22 + staffSpace * i, barTop + staffSpace * position, "21px", false,
              QString(QChar(sharp ? accidentalSharp : accidentalFlat)));
    }
    if (system.showsMeter && !system.measureSlots.empty()) {
        const ChartMeasure &first = system.measureSlots.front().measure;
        // The meter sits after the accidentals, centred on x; its numbers come from the line's
        // first measure.
        const double x = 28 + staffSpace * std::abs(system.keyAccidentals);
        glyph(w, x, 7.25, "21px", true, meterDigits(first.numerator));
        glyph(w, x, 17.75, "21px", true, meterDigits(first.denominator));
    }
    w << "</svg>";
}

void curve(Writer &w, double from, double to)
{
    // The tie starts and ends 1.2 points inside the two head positions; two quadratic curves
    // through heights 2.0 and 5.255 close a crescent shape.
    const double x1 = from + slashHalf + 1.2;
    const double x2 = to + slashHalf - 1.2;
    const double m = (x1 + x2) / 2;
    w << "<path class=\"tie\" d=\"M ";
    w.number(x1) << " 6.75 Q ";
    w.number(m) << " 2.0 ";
    w.number(x2) << " 6.75 Q ";
    w.number(m) << " 5.255 ";
    w.number(x1) << " 6.75 Z\"/>";
}

double edgeHead(const ChartMeasure &measure, std::int64_t beat, bool last)
{
    const auto fractions = headFractions(figureAt(measure, beat));
    // A rest has no heads, so a tie meets the beat's middle.
    if (fractions.empty())
        return 0.5;
    return last ? fractions.back() : fractions.front();
}

void ties(Writer &w, const ChartMeasure &measure, std::int64_t beat, std::int64_t beats,
          ChartBeatRhythm figure, const std::vector<double> &centers, double lead, double beatWidth)
{
    // Ties are drawn only for an eighth pair whose offbeat half has a chord.
    if (figure != ChartBeatRhythm::eighths || centers.size() != 2)
        return;
    const ChartChord *offbeat = chordAt(measure, double(beat) + 0.5);
    if (!offbeat)
        return;
    const ChartChord *onBeat = chordAt(measure, double(beat));
    const double g = centers[0];
    const double f = centers[1];
    // With no chord on this beat, the offbeat chord is tied back from the last head of the
    // previous beat.
    if (beat >= 1 && !onBeat)
        curve(w, lead + double(beat - 1) * beatWidth + edgeHead(measure, beat - 1, true) * beatWidth, g);
    // The pair is tied when both halves carry the same symbol.
    if (onBeat && onBeat->symbol == offbeat->symbol)
        curve(w, g, f);
    // When the next beat has no chord, the tie carries on to that beat's first head.
    if (beat + 1 < beats && !hasChordOnBeat(measure, beat + 1))
        curve(w, f, lead + double(beat + 1) * beatWidth + edgeHead(measure, beat + 1, false) * beatWidth);
}

// The beats share the drawing's width after the lead (a time signature at the measure's start).
void beatGroup(Writer &w, const ChartMeasure &measure, std::int64_t beat, std::int64_t beats, double lead,
               double width)
{
    // Beat width after the lead; e.g. width 120 with a 16-point lead and 4 beats gives 26.
    const double bw = (width - lead) / double(beats);
    const double x0 = lead + double(beat) * bw;
    const ChartBeatRhythm figure = figureAt(measure, beat);
    w << "<g class=\"beat\"><rect class=\"beatbox\" x=\"";
    // The highlight box is inset 1.25 points on each side with rounded corners.
    w.number(x0 + 1.25) << "\" y=\"0.0\" width=\"";
    w.number(bw - 2.5) << "\" height=\"";
    w.number(drawingHeight) << "\" rx=\"3.0\"/>";
    if (figure == ChartBeatRhythm::rest)
        glyph(w, x0 + 0.5 * bw, 20.375, "16.8px", true, QString(QChar(restQuarter)));
    std::vector<double> centers;
    // Each head is a leaning slash centred at h, with its stem on the slash's left edge.
    for (const double fraction : headFractions(figure)) {
        const double h = x0 + fraction * bw;
        centers.push_back(h);
        w << "<polygon points=\"";
        w.number(h - slashOuter) << ',' << "17.75 ";
        w.number(h + slashInner) << ',' << "7.25 ";
        w.number(h + slashOuter) << ',' << "7.25 ";
        w.number(h - slashInner) << ',' << "17.75\"/>";
        rect(w, h - slashOuter, stemTop, stemWidth, stemHeight);
    }
    int beams = 0;
    if (figure == ChartBeatRhythm::eighths || figure == ChartBeatRhythm::dottedEighth ||
        figure == ChartBeatRhythm::triplet)
        beams = 1;
    else if (figure == ChartBeatRhythm::sixteenths)
        beams = 2;
    if (beams > 0 && !centers.empty()) {
        // A beam runs from the first stem's left to the last stem's right edge; further beams
        // stack upward by beamStep.
        const double t = centers.front() - slashOuter;
        const double o = centers.back() - slashOuter + stemWidth;
        for (int j = 0; j < beams; ++j)
            rect(w, t, stemTop + stemHeight - beamHeight - beamStep * j, o - t, beamHeight);
        if (figure == ChartBeatRhythm::triplet) {
            w << "<text class=\"tuplet\" x=\"";
            w.number((t + o) / 2) << "\" y=\"36.875\" text-anchor=\"middle\">3</text>";
        } else if (figure == ChartBeatRhythm::dottedEighth) {
            // A dotted figure adds a short stub over the last 32% of the beam's length.
            const double s = 0.32 * (o - t);
            rect(w, o - s, 24.8, s, 2.3);
        }
    }
    ties(w, measure, beat, beats, figure, centers, lead, bw);
    // A transparent rect over the whole beat carries the measure and beat ids for picking.
    w << "<rect class=\"beathit\" data-measure=\"";
    w.id(measure.id) << "\" data-beat=\"";
    w.integer(beat) << "\" x=\"";
    w.number(x0) << "\" y=\"0.0\" width=\"";
    w.number(bw) << "\" height=\"";
    w.number(drawingHeight) << "\" fill=\"transparent\"/></g>";
}

void measureDrawing(Writer &w, const ChartA4Layout::Slot &slot)
{
    const double width = slot.staff.width();
    // The final measure ends with a thin line and a 3-point thick bar; any other measure has one
    // thin line at its right edge.
    if (slot.isFinal) {
        rect(w, width - 5.5, barTop, lineWidth, barHeight);
        rect(w, width - 3, barTop, 3, barHeight);
    } else {
        rect(w, width - lineWidth, barTop, lineWidth, barHeight);
    }
    double lead = 0;
    if (slot.showsMeter) {
        // Same room the layout reserved in units, so the beats after it keep the width their
        // chords were measured for.
        lead = ChartA4Layout::meterRoom(slot.measure);
        glyph(w, lead / 2, 7.25, "21px", true, meterDigits(slot.measure.numerator));
        glyph(w, lead / 2, 17.75, "21px", true, meterDigits(slot.measure.denominator));
    }
    const std::int64_t beats = beatsOf(slot.measure);
    for (std::int64_t beat = 0; beat < beats; ++beat)
        beatGroup(w, slot.measure, beat, beats, lead, width);
    // A transparent 6-point strip centred on the barline carries the measure id.
    w << "<rect class=\"brk\" data-measure=\"";
    w.id(slot.measure.id) << "\" x=\"";
    w.number(width - 3) << "\" y=\"0.0\" width=\"6.0\" height=\"25.75\" fill=\"transparent\"/>";
}

void staffCell(Writer &w, const ChartA4Layout::Slot &slot, bool lastOfSystem)
{
    // The break marker is added only where a manual break actually ends a line.
    const bool revertMark = lastOfSystem && slot.measure.breakAfter;
    if (revertMark)
        w << "<span class=\"brkcell\">";
    svgOpen(w, slot.staff.width());
    staffLines(w, slot.staff.width());
    measureDrawing(w, slot);
    w << "</svg>";
    if (revertMark) {
        w << "<span class=\"editmark\" data-kind=\"break\" data-measure=\"";
        w.id(slot.measure.id) << "\" title=\"Remove the line break\">" << QString(QChar(0x21B5))
                              << "</span></span>";
    }
}

void rowOpen(Writer &w, const char *rowClass, const QString &columns)
{
    // The empty first span fills the head column of the grid.
    w << "<div class=\"" << rowClass << "\" style=\"grid-template-columns:" << columns << "\"><span></span>";
}

// Two columns a beat; a time signature at the measure's start takes a column of its own first.
void measureGridOpen(Writer &w, const ChartA4Layout::Slot &slot)
{
    w << "<span class=\"measure\" style=\"grid-template-columns:";
    if (slot.showsMeter) {
        // The meter column is as wide as the SVG's lead, so chord cells line up with the slashes
        // below them; the empty span fills it.
        w.number(ChartA4Layout::meterRoom(slot.measure)) << "px ";
    }
    w << "repeat(";
    w.integer(2 * beatsOf(slot.measure)) << ",1fr)\">";
    if (slot.showsMeter)
        w << "<span></span>";
}

void fieldCell(Writer &w, const char *kind, const ChartMeasure &measure, double position, int span,
               const QUuid *id, const QString &text)
{
    // data-id stays empty when there is no id, giving an empty cell for new text.
    w << "<span class=\"cell\" style=\"grid-column:span ";
    w.integer(span) << "\" data-kind=\"" << kind << "\" data-measure=\"";
    w.id(measure.id) << "\" data-beat=\"";
    beatAttribute(w, position);
    w << "\" data-id=\"";
    if (id)
        w.id(*id);
    w << '"';
    w.editable() << '>';
    w.text(text) << "</span>";
}

void chordCells(Writer &w, const ChartA4Layout::Slot &slot)
{
    const ChartMeasure &measure = slot.measure;
    const std::int64_t beats = beatsOf(measure);
    measureGridOpen(w, slot);
    for (std::int64_t beat = 0; beat < beats; ++beat) {
        const ChartChord *onBeat = chordAt(measure, double(beat));
        const ChartChord *offbeat = chordAt(measure, double(beat) + 0.5);
        // An offbeat chord splits the beat into two one-column cells; otherwise one cell spans
        // both. E.g. chords at 0 and 2.5 in 4/4 give spans 2, 2, 1 + 1, 2.
        const int span = offbeat ? 1 : 2;
        // Every beat gets a cell even without a chord, so each beat has a place to type one.
        fieldCell(w, "chord", measure, double(beat), span, onBeat ? &onBeat->id : nullptr,
                  onBeat ? onBeat->symbol : QString());
        if (offbeat)
            fieldCell(w, "chord", measure, double(beat) + 0.5, 1, &offbeat->id, offbeat->symbol);
    }
    w << "</span>";
}

void lyricCells(Writer &w, const ChartA4Layout::Slot &slot)
{
    const ChartMeasure &measure = slot.measure;
    const std::int64_t beats = beatsOf(measure);
    measureGridOpen(w, slot);
    for (std::int64_t beat = 0; beat < beats; ++beat) {
        const ChartAnnotation *lyric = nullptr;
        for (const ChartAnnotation &annotation : measure.annotations) {
            // Only the first small text whose whole beat matches is shown, in a cell spanning the
            // whole beat.
            if (annotation.kind == ChartAnnotation::Kind::smallText &&
                std::floor(annotation.beat) == double(beat)) {
                lyric = &annotation;
                break;
            }
        }
        fieldCell(w, "lyric", measure, double(beat), 2, lyric ? &lyric->id : nullptr,
                  lyric ? lyric->text : QString());
    }
    w << "</span>";
}

void markCell(Writer &w, const ChartMeasure &measure)
{
    const ChartAnnotation *mark = nullptr;
    for (const ChartAnnotation &annotation : measure.annotations) {
        if (annotation.kind == ChartAnnotation::Kind::rehearsalMark) {
            mark = &annotation;
            break;
        }
    }
    w << "<span class=\"measure\">";
    // A measure without a mark gets an empty span, or an empty editable mark when editing; a mark
    // is shown in upper case.
    if (mark || w.isEditable()) {
        w << "<span class=\"mark\" data-kind=\"mark\" data-measure=\"";
        w.id(measure.id) << "\" data-beat=\"0\" data-id=\"";
        if (mark)
            w.id(mark->id);
        w << '"';
        w.editable() << '>';
        if (mark)
            w.text(mark->text.toUpper());
        w << "</span>";
    }
    w << "</span>";
}

void noteCell(Writer &w, const ChartA4Layout::Slot &slot)
{
    // Written for every measure; note() joins its expressions with newlines.
    w << "<span class=\"measure\"><span class=\"note\" data-kind=\"note\" data-measure=\"";
    w.id(slot.measure.id) << "\" data-beat=\"0\"";
    w.editable() << '>';
    w.text(slot.note()) << "</span></span>";
}

void writeSystem(Writer &w, const ChartA4Layout::System &system, const SectionTitles &sections)
{
    QString columns;
    // Built once and shared by every row, so all grids share one column set.
    columns += QLatin1StringView(decimalText(system.head.width()).c_str());
    columns += QLatin1StringView("px");
    for (const auto &slot : system.measureSlots) {
        columns += QLatin1Char(' ');
        columns += QString::number(weightOf(slot.measure));
        columns += QLatin1StringView("fr");
    }
    const auto &measureSlots = system.measureSlots;
    auto any = [&measureSlots](auto predicate) {
        return std::any_of(measureSlots.begin(), measureSlots.end(), predicate);
    };

    w << "<div class=\"system\">";
    // The section row appears only when some measure of the line starts a titled section.
    if (any([&](const ChartA4Layout::Slot &s) { return sections.contains(s.measure.id); })) {
        rowOpen(w, "secs", columns);
        for (const auto &slot : measureSlots) {
            w << "<span class=\"measure\" data-anchor=\"";
            w.id(slot.measure.id) << "\">";
            const auto title = sections.constFind(slot.measure.id);
            if (title != sections.cend()) {
                w << "<span class=\"sec\">";
                w.text(*title) << "</span>";
            }
            w << "</span>";
        }
        w << "</div>";
    }
    if (any([](const ChartA4Layout::Slot &s) { return s.markRow.has_value(); })) {
        rowOpen(w, "marks", columns);
        for (const auto &slot : measureSlots)
            markCell(w, slot.measure);
        w << "</div>";
    }
    rowOpen(w, "chords", columns);
    for (const auto &slot : measureSlots)
        chordCells(w, slot);
    w << "</div>";

    w << "<div class=\"stafframe\" style=\"grid-template-columns:" << columns << "\">";
    headCell(w, system);
    for (std::size_t i = 0; i < measureSlots.size(); ++i)
        staffCell(w, measureSlots[i], i + 1 == measureSlots.size());
    w << "</div>";

    if (any([](const ChartA4Layout::Slot &s) { return s.lyricRow.has_value(); })) {
        rowOpen(w, "lyrics", columns);
        for (const auto &slot : measureSlots)
            lyricCells(w, slot);
        w << "</div>";
    }
    const bool hasNotes = any([](const ChartA4Layout::Slot &s) { return s.noteRow.has_value(); });
    // While editing, the notes row is written even when empty, with the extra class empty.
    if (hasNotes || w.isEditable()) {
        rowOpen(w, hasNotes ? "notes" : "notes empty", columns);
        for (const auto &slot : measureSlots)
            noteCell(w, slot);
        w << "</div>";
    }
    w << "</div>";
}

void headerField(Writer &w, const char *spanClass, const char *kind, const QString &text)
{
    w << "<span class=\"" << spanClass << "\" data-kind=\"" << kind << '"';
    w.editable() << '>';
    w.text(text) << "</span>";
}

void header(Writer &w, const ChartA4Heading &heading)
{
    w << "<div class=\"header\">";
    headerField(w, "kind", "kind", heading.kind);
    headerField(w, "title", "title", heading.title);
    w << "<span class=\"badgebox\">";
    // The badge appears when there is a key or a tempo, and then both fields are written, one of
    // them possibly empty.
    if (!heading.badgeLines().isEmpty()) {
        w << "<span class=\"badge\">";
        headerField(w, "fld", "key", heading.key);
        headerField(w, "fld", "bpm", heading.bpm);
        w << "</span>";
    }
    w << "</span></div>";
}

void memo(Writer &w, const QString &notes)
{
    // Left out of a read-only sheet when there are no notes.
    if (!w.isEditable() && notes.isEmpty())
        return;
    w << "<div class=\"system memo\"><span class=\"kind\">Notes</span><div class=\"pencil\" "
         "data-kind=\"notes\"";
    w.editable() << '>';
    w.text(notes) << "</div></div>";
}

void footer(Writer &w, const Assets &assets)
{
    w << "<div class=\"footer\">";
    // The empty span stands in for the logo when there is none.
    if (assets.logoDataURL.isEmpty())
        w << "<span></span>";
    else
        w << "<img src=\"" << assets.logoDataURL << "\" alt=\"brisola\"/>";
    w << "<span class=\"num\"></span><span>Made with Brisola</span></div>";
}

} // namespace

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // A read-only writer is used only for its escaping; nothing else is written.
    Writer(out, false).appendEscaped(text);
    return out;
}

const QString &styleSheet()
{
    // Read once on first use; a missing resource leaves it empty for the rest of the run.
    static const QString css = readResource(QStringLiteral(":/brisola/render/chart-page.css"));
    return css;
}

const QString &pageScript()
{
    static const QString script = readResource(QStringLiteral(":/brisola/render/chart-page.js"));
    return script;
}

Assets loadAssets(const ResourceLocator &locator)
{
    struct Face {
        const char *family;
        const char *resource;
        int weight;
    };
    static constexpr std::array<Face, 3> table{{
        {"Sora", "BRAND/Sora/static/Sora-Light.ttf", 300},
        {"Sora", "BRAND/Sora/static/Sora-Bold.ttf", 700},
        {"Leland", "MUSIC_FONTS/leland/Leland.otf", 400},
    }};
    Assets assets;
    // A font that cannot be read is skipped; each one read becomes an @font-face rule with its
    // bytes as a base64 data URL, typed by the file's extension.
    for (const Face &face : table) {
        const QString resource = QString::fromLatin1(face.resource);
        const auto bytes = readFile(locator, resource);
        if (!bytes)
            continue;
        const QString extension = QFileInfo(resource).suffix();
        assets.faces +=
            QStringLiteral("@font-face{font-family:'%1';font-weight:%2;src:url(data:font/%3;base64,")
                .arg(QLatin1StringView(face.family))
                .arg(face.weight)
                .arg(extension);
        assets.faces += QLatin1StringView(bytes->toBase64());
        assets.faces += extension == QLatin1StringView("otf") ? QLatin1StringView(") format('opentype')}")
                                                              : QLatin1StringView(") format('truetype')}");
    }
    // The footer carries the logo only when it is a drawing that loads.
    if (const auto svg = readFile(locator, QString::fromLatin1(ChartA4::logoResource))) {
        // An SVG that does not parse is dropped, leaving logoDataURL empty.
        if (QSvgRenderer(*svg).isValid())
            assets.logoDataURL =
                QStringLiteral("data:image/svg+xml;base64,") + QLatin1StringView(svg->toBase64());
    }
    return assets;
}

const Assets &assets()
{
    AssetCache &cache = assetCache();
    // The lock makes concurrent first calls load only once. The returned reference points into the
    // cache, and resetAssets destroys that object.
    QMutexLocker lock(&cache.mutex);
    if (!cache.assets)
        cache.assets =
            std::make_unique<Assets>(loadAssets(cache.locator.value_or(ResourceLocator::standard())));
    return *cache.assets;
}

void resetAssets(std::optional<ResourceLocator> locator)
{
    AssetCache &cache = assetCache();
    QMutexLocker lock(&cache.mutex);
    // The next assets() call reloads with this locator, or with the standard one when it is
    // absent.
    cache.assets.reset();
    cache.locator = std::move(locator);
}

QString system(const ChartA4Layout::System &system, bool editable, const SectionTitles &sections)
{
    QString out;
    Writer w(out, editable);
    writeSystem(w, system, sections);
    return out;
}

// Systems are flattened across the layout's pages in order; no page division is kept.
PageParts parts(const ChartA4Layout &layout, bool editable, const SectionTitles &sections)
{
    PageParts out;
    {
        Writer w(out.header, editable);
        header(w, layout.heading);
    }
    out.title = layout.heading.title;
    for (const auto &p : layout.pages) {
        for (const auto &s : p.systems) {
            QString markup;
            Writer w(markup, editable);
            writeSystem(w, s, sections);
            out.systems << markup;
        }
    }
    Writer w(out.memo, editable);
    memo(w, layout.heading.notes);
    return out;
}

QString page(const ChartA4Layout &layout, bool editable, const SectionTitles &sections)
{
    // Uses the cached assets, loading them on first use.
    return page(layout, editable, sections, assets());
}

QString page(const ChartA4Layout &layout, bool editable, const SectionTitles &sections, const Assets &assets)
{
    // The measure count only sizes the reservation below.
    std::size_t measures = 0;
    for (const auto &p : layout.pages) {
        for (const auto &s : p.systems)
            measures += s.measureSlots.size();
    }
    // Close to the real size (about 4,000 characters a measure): a far larger reservation lands
    // above the allocator's mapping threshold and is mapped and faulted afresh for every page.
    QString out;
    out.reserve(qsizetype(assets.faces.size() + 2 * assets.logoDataURL.size() + styleSheet().size() +
                          pageScript().size() + 8192 + measures * 4500));
    Writer w(out, editable);
    // Fonts go before the style sheet in one style element; the body class tells editable from
    // read-only output.
    w << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"/><style>" << assets.faces << styleSheet()
      << "</style></head><body class=\"" << (editable ? "editable" : "sheet")
      << "\"><section class=\"page\">";
    header(w, layout.heading);
    // Each page of the layout on a sheet of its own: when the page script measures the same
    // division, it has nothing to move, and a moved system would be laid out twice.
    bool first = true;
    for (const auto &p : layout.pages) {
        // Every page after the first closes the previous systems block, adds a footer and opens a
        // new section headed by the running title.
        if (!first) {
            w << "</div>";
            footer(w, assets);
            w << "</section><section class=\"page\"><div class=\"running\">";
            w.text(layout.heading.title) << "</div>";
        }
        w << "<div class=\"systems\">";
        for (const auto &s : p.systems)
            writeSystem(w, s, sections);
        first = false;
    }
    // A layout with no pages still needs the systems block that the memo's closing tag ends.
    if (first)
        w << "<div class=\"systems\">";
    // The memo goes inside the last page's systems block, after its final line.
    memo(w, layout.heading.notes);
    w << "</div>";
    footer(w, assets);
    // The template holds an empty page with running title and footer under the id sheet-tpl,
    // followed by the page script.
    w << "</section><template id=\"sheet-tpl\"><section class=\"page\"><div class=\"running\">";
    w.text(layout.heading.title) << "</div><div class=\"systems\"></div>";
    footer(w, assets);
    w << "</section></template><script>" << pageScript() << "</script></body></html>";
    return out;
}

} // namespace brisola::ChartHTMLRenderer
