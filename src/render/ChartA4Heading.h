#pragma once

#include <QString>
#include <QStringList>

namespace brisola {

struct ChartDocument;
struct BrizProject;

// The printed heading of a chart: built from the document, its override and its project.
struct ChartA4Heading {
    QString kind = QStringLiteral("Chart");
    QString subtitle; // the artist; not printed on the page
    QString title;
    QString key;
    QString bpm;
    QString notes;

    ChartA4Heading() = default;
    ChartA4Heading(const ChartDocument &document, const BrizProject &project);

    // "Key <key>" when there is a key, then "<bpm> BPM" when there is a tempo.
    QStringList badgeLines() const;
    // Sharps (positive) or flats (negative) of the key signature, -7 ... 7.
    int accidentals() const { return accidentalsOf(key); }
    static int accidentalsOf(const QString &key);

    friend bool operator==(const ChartA4Heading &, const ChartA4Heading &) = default;
};

} // namespace brisola
