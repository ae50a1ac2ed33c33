/*
 * Builds chart documents in code for the render tests, the benchmark and the page screenshots.
 * `measure` and `annotation` fill in single values. `songChart` puts them together into a
 * 24-measure form that is laid down `repeats` times. Measure numbers keep counting across the
 * repeats, and each repeat adds its own three sections.
 */
#pragma once

#include "chart/ChartDocument.h"

#include <QString>
#include <QStringList>

#include <vector>

// Charts built in code for the render tests, benchmark and page screenshots.
namespace brisola::samples {

// The chords keep the order of the pairs, and each one takes its beat and symbol from its pair.
// Their ids are left as `ChartChord` makes them.
inline ChartMeasure measure(std::int64_t number, std::vector<std::pair<double, QString>> chords,
                            std::int64_t numerator = 4, std::int64_t denominator = 4)
{
    ChartMeasure m;
    m.number = number;
    m.numerator = numerator;
    m.denominator = denominator;
    for (auto &[beat, symbol] : chords) {
        ChartChord chord;
        chord.beat = beat;
        chord.symbol = symbol;
        m.chords.push_back(chord);
    }
    return m;
}

inline ChartAnnotation annotation(ChartAnnotation::Kind kind, double beat, const QString &text)
{
    ChartAnnotation a;
    a.kind = kind;
    a.beat = beat;
    a.text = text;
    return a;
}

// A song chart as a user would see it: sections, marks, lyrics, notes, a meter change, pushes
// (chords on the "and"), rhythm figures and a manual line break; `repeats` copies the form.
inline ChartDocument songChart(int repeats = 1)
{
    using Kind = ChartAnnotation::Kind;
    // The title holds `&` and `<`, which markup treats as special characters.
    ChartDocument doc;
    doc.metadata.title = QStringLiteral("Harbour Lights & <Echoes>");
    doc.metadata.artist = QStringLiteral("The Quiet Coast");
    doc.notes = QStringLiteral("Capo 1 on the acoustic.\nBuild from the second chorus.");
    // There are eight symbols, so `i % 8` picks the chord. For example, measure i = 9 opens on
    // "Gm7".
    const QStringList progression = {"Bbmaj7", "Gm7", "Ebmaj7", "F7sus4", "Cm7", "F7", "Bb/D", "Eb6"};
    std::int64_t number = 1;
    std::vector<ChartSection> sections;
    // `number` is declared outside this loop, so the second repeat starts at 25, not at 1.
    for (int r = 0; r < repeats; ++r) {
        for (int i = 0; i < 24; ++i, ++number) {
            ChartMeasure m = measure(number, {{0, progression[i % progression.size()]}});
            // Adds a second chord at beat 2 to measures 1, 5, 9 and so on, taken three symbols
            // further on. At i = 1 that puts "Gm7" at beat 0 and "Cm7" at beat 2.
            if (i % 4 == 1)
                m.chords.push_back({newUuid(), 2, progression[(i + 3) % progression.size()]});
            if (i == 6) // a push on the "and" of 2
                m.chords.push_back({newUuid(), 1.5, QStringLiteral("Ab9")});
            if (i == 0)
                m.annotations.push_back(annotation(Kind::rehearsalMark, 0, QStringLiteral("a")));
            if (i == 8)
                m.annotations.push_back(annotation(Kind::rehearsalMark, 0, QStringLiteral("B")));
            // Each measure gets one word per beat 0 to 3, rotated by the measure. For example, i =
            // 9 reads "the light on Hold".
            if (i >= 8 && i < 12) {
                const QStringList words = {"Hold", "the", "light", "on"};
                for (int k = 0; k < 4; ++k)
                    m.annotations.push_back(annotation(Kind::smallText, k, words[(i + k) % 4]));
            }
            if (i == 4)
                m.annotations.push_back(annotation(Kind::expression, 0, QStringLiteral("let ring")));
            if (i == 13) {
                m.rhythm =
                    std::vector<ChartBeatRhythm>{ChartBeatRhythm::rest, ChartBeatRhythm::triplet,
                                                 ChartBeatRhythm::sixteenths, ChartBeatRhythm::dottedEighth};
            }
            // Here the chords are replaced rather than appended to, so the extra beat-2 chord
            // added at i = 17 is dropped.
            if (i >= 16 && i < 20) { // a bridge in 3/4
                m.numerator = 3;
                m.chords = {{newUuid(), 0, QStringLiteral("Gm")}, {newUuid(), 2, QStringLiteral("F")}};
            }
            if (i == 10)
                m.breakAfter = true;
            // Each section points at the id of its first measure.
            if (i == 0 || i == 8 || i == 16) {
                const char *title = i == 0 ? "Verse" : i == 8 ? "Chorus" : "Bridge";
                sections.push_back({newUuid(), m.id, QString::fromLatin1(title)});
            }
            doc.measures.push_back(m);
        }
    }
    doc.sections = sections;
    doc.heading = ChartHeadingOverride{std::nullopt, QStringLiteral("Bb"), QStringLiteral("96")};
    return doc;
}

} // namespace brisola::samples
