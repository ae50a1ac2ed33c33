#pragma once

#include "chart/ChartDocument.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace brisola {

// Reads an uncompressed MuseScore score into a new chart: the bars of its first staff with their
// time signatures, chords (Harmony or chord-like staff texts), lyrics, marks, expressions and
// line breaks, and the chord and text fonts of its style. Beats and timing are left empty.
namespace MSCXChartCodec {

// Throws ChartFileError (unreadable file), XMLParseError (not well-formed) or
// MSCXChartError::noMeasures (the first staff with bars has none).
ChartDocument read(const QUrl &scoreURL, const QString &title, const QString &artist);

// The same on the file's bytes; `fileName` becomes the document's source score name.
ChartDocument readBytes(const QByteArray &bytes, const QString &fileName, const QString &title,
                        const QString &artist);

// Whether a staff text reads as a chord symbol (or a no-chord mark).
bool looksLikeChord(const QString &text);

// MuseScore's tonal pitch class (line of fifths, 14 = C) as a note name; "C" outside 6 ... 26.
QString tpcName(long long tpc);

} // namespace MSCXChartCodec
} // namespace brisola
