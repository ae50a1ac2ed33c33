#pragma once

#include "chart/ChartDocument.h"
#include "render/ChartA4Heading.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace brisola {

// A chart laid out on pages of systems, in typographic points. Pure computation: nothing is drawn.
struct ChartA4Layout {
    static constexpr double a4Width = 595.28;
    static constexpr double a4Height = 841.89;
    static constexpr double margin = 42;
    static constexpr double staffHeight = 21.75;
    // The height of one measure's drawing: the staff with room for ties above and stems below.
    static constexpr double staffBlockHeight = 32.875;
    static constexpr double systemGap = 13.5;
    static constexpr double firstPageTop = 102.5; // below the full heading
    static constexpr double laterPageTop = 73.5;  // below the running heading
    static constexpr double meterWidth = 16;      // room for a one-digit time signature

    // Room a time signature takes at the start of a staff: wider for numbers of two digits.
    static double meterRoom(const ChartMeasure &measure);

    struct Slot {
        ChartMeasure measure; // its span holds the units the layout gave it
        QRectF column;
        QRectF staff;
        QRectF chordRow;
        std::optional<QRectF> markRow; // absent when the system has no rehearsal mark
        std::optional<QRectF> lyricRow;
        std::optional<QRectF> noteRow;
        bool isFinal = false;
        // The time signature changes at this measure inside its line: its drawing starts with it.
        bool showsMeter = false;

        // The measure's expression texts in document order, joined with "\n".
        QString note() const;
        friend bool operator==(const Slot &, const Slot &) = default;
    };

    struct System {
        std::vector<Slot> measureSlots; // "slots" is a Qt keyword macro
        QRectF frame;
        QRectF staff;
        bool showsMeter = false;
        int keyAccidentals = 0;
        QRectF head; // clef, key signature and meter at the start of the staff
        friend bool operator==(const System &, const System &) = default;
    };

    struct Page {
        std::vector<System> systems;
        friend bool operator==(const Page &, const Page &) = default;
    };

    // Width of a chord symbol set at 10 points in the chord font.
    using TextWidth = std::function<double(const QString &)>;

    ChartA4Heading heading;
    std::vector<Page> pages;
    QSizeF pageSize;
    std::int64_t measuresPerRow = 4; // as stored in the document, not clamped
    QRectF headerRect;
    QRectF runningHeaderRect;
    QRectF footerRect;

    // Measures chord symbols with ChartA4::chordFont(10).
    static ChartA4Layout make(const ChartDocument &document, const ChartA4Heading &heading, QSizeF pageSize);
    static ChartA4Layout make(const ChartDocument &document, const ChartA4Heading &heading, QSizeF pageSize,
                              const TextWidth &chordWidth);
    // The layout of an empty document on A4, shown before a chart is loaded.
    static const ChartA4Layout &empty();

    static TextWidth chordFontWidth();
    // Units of chord width one measure needs, 1 ... limit; reserved is room its staff gives to
    // something other than beats (a time signature).
    static std::int64_t units(const ChartMeasure &measure, double unit, std::int64_t limit,
                              const TextWidth &chordWidth, double reserved = 0);
    // Greedy line breaking by units (the measures' spans) and manual breaks.
    static std::vector<std::vector<ChartMeasure>> systems(const std::vector<ChartMeasure> &measures,
                                                          std::int64_t maxPerRow);
    static double systemHeight(const std::vector<ChartMeasure> &measures);
    static System system(const std::vector<ChartMeasure> &measures, double top, double x, double width,
                         const std::optional<QUuid> &finalID, bool showsMeter, int keyAccidentals);

    friend bool operator==(const ChartA4Layout &, const ChartA4Layout &) = default;
};

} // namespace brisola
