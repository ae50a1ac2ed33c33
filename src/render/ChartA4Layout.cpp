/*
 * Lays out a chart as pages of systems in points, without drawing anything. make copies the
 * visible measures, marks where the time signature changes, and overwrites each copy's span with
 * the units of width its chord symbols need (units). It then breaks the measures into lines by
 * those spans (systems) and stacks the lines down the page, starting a new page when the next line
 * would cross into the gap above the footer. system turns one line into rectangles. A row for
 * marks, lyrics or notes is given to every measure of a line when any measure has one, so the
 * columns stay aligned. systemHeight must add the same rows as system, or page breaks and drawn
 * slots disagree.
 */
#include "render/ChartA4Layout.h"

#include "render/ChartA4.h"

#include <algorithm>
#include <cmath>

namespace brisola {

namespace {

// Heights in points of the optional rows; systemHeight and system stack them in the same order, so
// a change here moves both the page breaks and the slot rectangles.
constexpr double chordRowHeight = 16.2;
constexpr double markRowHeight = 18.75;
constexpr double lyricRowHeight = 15.7;
constexpr double noteLineHeight = 19.5;
// Caps the note row so a long expression text cannot make a line taller than three note lines.
constexpr int maxNoteLines = 3;
constexpr std::int64_t maxSpan = 8;

// What a whole line needs: a row is present when any measure has it, and noteLines is the line's
// maximum.
struct Rows {
    bool hasMark = false;
    bool hasLyric = false;
    int noteLines = 0;
};

// Each expression adds its newline count plus one; e.g. "a\nb" and "c" give 2 + 1 = 3, which
// returns at once as the cap.
int noteLines(const ChartMeasure &measure)
{
    int lines = 0;
    for (const ChartAnnotation &annotation : measure.annotations) {
        if (annotation.kind == ChartAnnotation::Kind::expression) {
            lines += int(annotation.text.count(QLatin1Char('\n'))) + 1;
            if (lines >= maxNoteLines)
                return maxNoteLines;
        }
    }
    return lines;
}

Rows rowsOf(const std::vector<ChartMeasure> &measures)
{
    Rows rows;
    for (const ChartMeasure &measure : measures) {
        for (const ChartAnnotation &annotation : measure.annotations) {
            rows.hasMark |= annotation.kind == ChartAnnotation::Kind::rehearsalMark;
            rows.hasLyric |= annotation.kind == ChartAnnotation::Kind::smallText;
        }
        // Note lines are the tallest measure's count, not a sum over the line.
        rows.noteLines = std::max(rows.noteLines, noteLines(measure));
    }
    return rows;
}

// The measure's units as laid out: its span clamped into 1 ... 8, absent counting 1.
std::int64_t clampedSpan(const ChartMeasure &measure)
{
    return std::clamp<std::int64_t>(measure.span.value_or(1), 1, maxSpan);
}

} // namespace

QString ChartA4Layout::Slot::note() const
{
    QStringList texts;
    for (const ChartAnnotation &annotation : measure.annotations) {
        if (annotation.kind == ChartAnnotation::Kind::expression)
            texts << annotation.text;
    }
    return texts.join(QLatin1Char('\n'));
}

ChartA4Layout::TextWidth ChartA4Layout::chordFontWidth()
{
    // The font is captured once in the lambda, so every width query reuses it instead of building
    // it again.
    return [font = ChartA4::chordFont(10)](const QString &text) { return ChartA4::textWidth(font, text); };
}

double ChartA4Layout::meterRoom(const ChartMeasure &measure)
{
    // A value below 1 is counted as 1, so it takes one digit.
    const auto digits = [](std::int64_t value) {
        return double(QString::number(std::max<std::int64_t>(value, 1)).size());
    };
    // Adds 9 points per digit beyond the first of the wider number; e.g. 12/8 gives 16 + 9 × (2 −
    // 1) = 25.
    return meterWidth + 9 * (std::max(digits(measure.numerator), digits(measure.denominator)) - 1);
}

std::int64_t ChartA4Layout::units(const ChartMeasure &measure, double unit, std::int64_t limit,
                                  const TextWidth &chordWidth, double reserved)
{
    // A limit of 0 or less still allows one unit.
    limit = std::max<std::int64_t>(limit, 1);
    // No chords, or a unit that is zero, negative or NaN, needs one unit.
    if (measure.chords.empty() || !(unit > 0))
        return 1;
    // Sorts pointers rather than chords so nothing is copied; stable keeps document order among
    // chords on the same beat.
    std::vector<const ChartChord *> chords;
    chords.reserve(measure.chords.size());
    for (const ChartChord &chord : measure.chords)
        chords.push_back(&chord);
    std::stable_sort(chords.begin(), chords.end(),
                     [](const ChartChord *a, const ChartChord *b) { return a->beat < b->beat; });
    const double beats = double(std::max<std::int64_t>(measure.numerator, 1));
    double need = 1;
    for (std::size_t i = 0; i < chords.size(); ++i) {
        // A chord lasts until the next chord's beat, the last one until the end of the measure
        // (numerator beats).
        const double next = i + 1 < chords.size() ? chords[i + 1]->beat : beats;
        // The floor keeps two chords on one beat from dividing by zero; their need becomes huge
        // and lands on the limit.
        const double duration = std::max(next - chords[i]->beat, 0.001);
        const double share = duration / beats;
        // The symbol plus 5 points must fit in its share of the measure, and the reserved room is
        // added in units. E.g. unit 100, 4 beats, chords at 0 and 3 of widths 45 and 20, reserved
        // 25: 50/75 + 0.25 = 0.92 and 25/25 + 0.25 = 1.25, so 2 units.
        need = std::max(need, (chordWidth(chords[i]->symbol) + 5) / (unit * share) + reserved / unit);
    }
    // Also guards a non-finite need (a NaN beat) by landing on the limit.
    const double whole = std::ceil(need);
    if (!(whole < double(limit)))
        return limit;
    return std::max<std::int64_t>(1, std::int64_t(whole));
}

std::vector<std::vector<ChartMeasure>> ChartA4Layout::systems(const std::vector<ChartMeasure> &measures,
                                                              std::int64_t maxPerRow)
{
    // Greedy breaking: a measure that would overflow the line starts a new one, and a line closes
    // at a manual break or when exactly full. E.g. max 4 with spans 2, 1, 2 gives lines [2, 1] and
    // [2].
    const std::int64_t max = std::max<std::int64_t>(maxPerRow, 1);
    std::vector<std::vector<ChartMeasure>> rows;
    std::vector<ChartMeasure> row;
    std::int64_t used = 0;
    for (const ChartMeasure &measure : measures) {
        const std::int64_t span = measure.span.value_or(1);
        // A span below 1 counts 1, and no span counts more than the line holds, so every measure
        // fits on an empty line.
        const std::int64_t width = span < 1 ? 1 : std::min(max, std::min(span, maxSpan));
        if (!row.empty() && used + width > max) {
            rows.push_back(std::move(row));
            row.clear();
            used = 0;
        }
        row.push_back(measure);
        used += width;
        if (measure.breakAfter || used >= max) {
            rows.push_back(std::move(row));
            row.clear();
            used = 0;
        }
    }
    if (!row.empty())
        rows.push_back(std::move(row));
    return rows;
}

double ChartA4Layout::systemHeight(const std::vector<ChartMeasure> &measures)
{
    const Rows rows = rowsOf(measures);
    // Must match the bottom computed in system; the note row adds 6 points of gap above its lines.
    double height = chordRowHeight + staffBlockHeight;
    if (rows.hasMark)
        height += markRowHeight;
    if (rows.hasLyric)
        height += lyricRowHeight;
    if (rows.noteLines > 0)
        height += rows.noteLines * noteLineHeight + 6;
    return height;
}

ChartA4Layout::System ChartA4Layout::system(const std::vector<ChartMeasure> &measures, double top, double x,
                                            double width, const std::optional<QUuid> &finalID,
                                            bool showsMeter, int keyAccidentals)
{
    const Rows rows = rowsOf(measures);
    // Top to bottom: mark row, chord row, staff block, lyric row, note row, each optional one only
    // when the line has it.
    const double chordTop = rows.hasMark ? top + markRowHeight : top;
    const double staffTop = chordTop + chordRowHeight;
    const double staffBlockBottom = staffTop + staffBlockHeight;
    const double lyricBottom = rows.hasLyric ? staffBlockBottom + lyricRowHeight : staffBlockBottom;
    const double bottom =
        rows.noteLines > 0 ? lyricBottom + rows.noteLines * noteLineHeight + 6 : lyricBottom;
    const double height = bottom - top;
    // 22 points for clef and bar, 5.25 per accidental and 16 for a meter; e.g. three sharps with a
    // meter give 22 + 15.75 + 16 = 53.75.
    const double headWidth = 22 + 5.25 * std::abs(keyAccidentals) + (showsMeter ? 16 : 0);

    std::int64_t totalUnits = 0;
    for (const ChartMeasure &measure : measures)
        totalUnits += clampedSpan(measure);
    // Width after the head is shared by clamped units; the floor of 1 keeps an empty line from
    // dividing by zero.
    const double unitWidth = (width - headWidth) / double(std::max<std::int64_t>(totalUnits, 1));

    System result;
    result.measureSlots.reserve(measures.size());
    double left = x + headWidth;
    for (const ChartMeasure &measure : measures) {
        const double w = unitWidth * double(clampedSpan(measure));
        Slot slot;
        slot.measure = measure;
        slot.column = QRectF(left, top, w, height);
        slot.staff = QRectF(left, staffTop, w, staffHeight);
        slot.chordRow = QRectF(left + 3.75, chordTop, w - 3.75, 13.2);
        if (rows.hasMark)
            slot.markRow = QRectF(left, top, w, 15);
        if (rows.hasLyric)
            slot.lyricRow = QRectF(left + 3.75, staffBlockBottom + 4.5, w - 3.75, 11.2);
        if (rows.noteLines > 0)
            slot.noteRow = QRectF(left + 3.75, lyricBottom + 6, w - 3.75, rows.noteLines * noteLineHeight);
        // Only the measure whose id matches the document's last visible measure gets the final
        // barline.
        slot.isFinal = finalID && measure.id == *finalID;
        result.measureSlots.push_back(std::move(slot));
        left += w;
    }
    result.frame = QRectF(x, top, width, height);
    result.staff = QRectF(x, staffTop, width, staffHeight);
    result.head = QRectF(x, staffTop, headWidth, staffHeight);
    result.showsMeter = showsMeter;
    result.keyAccidentals = keyAccidentals;
    return result;
}

ChartA4Layout ChartA4Layout::make(const ChartDocument &document, const ChartA4Heading &heading,
                                  QSizeF pageSize)
{
    return make(document, heading, pageSize, chordFontWidth());
}

ChartA4Layout ChartA4Layout::make(const ChartDocument &document, const ChartA4Heading &heading,
                                  QSizeF pageSize, const TextWidth &chordWidth)
{
    const double contentWidth = pageSize.width() - 2 * margin;
    // The footer sits 39.5 points above the page's bottom edge, and no system may reach into the
    // gap above it.
    const double footerTop = pageSize.height() - 39.5;
    const double bottomLimit = footerTop - systemGap;
    const std::int64_t perRow = document.style.measuresPerRow;
    // One unit is a measure's width when perRow one-unit measures fill a line after the 22-point
    // head; on A4 with 4 per row, (595.28 − 84 − 22) / 4 = 122.32.
    const double unit = (contentWidth - 22) / double(std::max<std::int64_t>(perRow, 1));

    std::vector<ChartMeasure> measures = document.visibleMeasures();
    // A measure whose time signature differs from the one before it shows it, at the head of its
    // line or at its own start; its chords get the room of the line's first measure.
    std::vector<bool> meterChanges(measures.size(), false);
    // The first measure never counts as a change; its meter is shown by the head of the first line
    // instead.
    for (std::size_t i = 1; i < measures.size(); ++i)
        meterChanges[i] = measures[i].numerator != measures[i - 1].numerator ||
                          measures[i].denominator != measures[i - 1].denominator;
    // Each copy's span is overwritten with its computed units, capped at perRow, so one measure
    // can fill a whole line; systems and system read these spans.
    for (std::size_t i = 0; i < measures.size(); ++i)
        measures[i].span =
            units(measures[i], unit, perRow, chordWidth, meterChanges[i] ? meterRoom(measures[i]) : 0);
    const std::optional<QUuid> finalID =
        measures.empty() ? std::nullopt : std::optional<QUuid>(measures.back().id);
    const int keyAccidentals = heading.accidentals();

    ChartA4Layout layout;
    layout.heading = heading;
    layout.pageSize = pageSize;
    layout.measuresPerRow = perRow;
    layout.headerRect = QRectF(margin, 39, contentWidth, 41);
    layout.runningHeaderRect = QRectF(margin, 39, contentWidth, 12);
    layout.footerRect = QRectF(margin, footerTop, contentWidth, 14);

    Page page;
    double y = firstPageTop;
    std::size_t index = 0; // of the line's first measure among the visible ones
    for (const std::vector<ChartMeasure> &line : systems(measures, perRow)) {
        const double height = systemHeight(line);
        // A new page starts only when the current one already holds a line, so a line taller than
        // the page is still placed.
        if (!page.systems.empty() && y + height > bottomLimit) {
            layout.pages.push_back(std::move(page));
            page = Page();
            y = laterPageTop;
        }
        // The head shows the meter on the first line and when a line starts at a change; index
        // points at the line's first measure in meterChanges.
        const bool showsMeter = index == 0 || meterChanges[index];
        System placed = system(line, y, margin, contentWidth, finalID, showsMeter, keyAccidentals);
        // Slot 0 is left out because the head already shows its meter; later slots show a change
        // at their own start.
        for (std::size_t k = 1; k < placed.measureSlots.size(); ++k)
            placed.measureSlots[k].showsMeter = meterChanges[index + k];
        page.systems.push_back(std::move(placed));
        index += line.size();
        y += height + systemGap;
    }
    // Pushes the last page, and also one empty page when there are no measures, so pages is never
    // empty.
    if (!page.systems.empty() || layout.pages.empty())
        layout.pages.push_back(std::move(page));
    return layout;
}

const ChartA4Layout &ChartA4Layout::empty()
{
    // Built once on first call; the zero-width measure means no font is needed to lay out an empty
    // document.
    static const ChartA4Layout layout = [] {
        ChartDocument document;
        return make(document, ChartA4Heading(), QSizeF(a4Width, a4Height),
                    [](const QString &) { return 0.0; });
    }();
    return layout;
}

} // namespace brisola
