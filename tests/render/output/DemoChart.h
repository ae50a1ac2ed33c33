#pragma once

#include "chart/ChartDocument.h"

#include <QDateTime>
#include <QStringList>

namespace brisola::test {

// A chart of the given number of 4/4 measures with chords on and off the beat, lyrics, marks,
// expression notes and a section every eight bars: enough to fill pages the way a song does.
inline ChartDocument demoChart(int measures, const QString &title = QStringLiteral("Blue Rooms"))
{
    static const QStringList symbols = {"C", "Am7", "F/A", "G7sus4", "Em", "Dm7", "Bb", "G"};
    static const QStringList words = {"love", "in", "the", "blue", "rooms", "to", "night", "oh"};
    ChartDocument document;
    document.metadata.title = title;
    document.metadata.artist = QStringLiteral("The Fixtures");
    document.metadata.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    document.metadata.updatedAt = document.metadata.createdAt;
    document.notes = QStringLiteral("Watch the pushes in the chorus.");
    std::vector<ChartSection> sections;
    for (int i = 0; i < measures; ++i) {
        ChartMeasure measure;
        measure.number = i + 1;
        measure.chords.push_back({newUuid(), 0, symbols[i % symbols.size()]});
        measure.chords.push_back({newUuid(), i % 3 == 0 ? 1.5 : 2, symbols[(i + 3) % symbols.size()]});
        measure.annotations.push_back(
            {newUuid(), ChartAnnotation::Kind::smallText, 0, words[i % words.size()]});
        if (i % 8 == 0) {
            measure.annotations.push_back(
                {newUuid(), ChartAnnotation::Kind::rehearsalMark, 0, QString(QChar(u'A' + (i / 8) % 26))});
            sections.push_back(
                {newUuid(), measure.id, i % 16 == 0 ? QStringLiteral("Verse") : QStringLiteral("Chorus")});
        }
        if (i % 5 == 4)
            measure.annotations.push_back(
                {newUuid(), ChartAnnotation::Kind::expression, 0, QStringLiteral("build")});
        document.measures.push_back(measure);
    }
    document.sections = sections;
    return document;
}

} // namespace brisola::test
