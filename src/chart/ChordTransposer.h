#pragma once

#include <QString>
#include <QStringView>

namespace brisola {

struct ChartDocument;

// Moves chord symbols and key names by semitones. Texts that cannot be read come back unchanged.
namespace ChordTransposer {

// Every "/"-separated piece that starts with a note name is moved and re-spelled; the rest of
// each piece (quality, extensions and their accidentals) stays as written.
QString chord(const QString &symbol, int semitones, bool flats);

// The key's tonic moved and spelled with flats exactly when the target is a flat key.
QString key(const QString &name, int semitones);

// Whether the key moved by `semitones` is spelled with flats; false for an unreadable key.
bool prefersFlats(const QString &key, int semitones);

// The sounding copy of a document: every chord and the heading's key moved; nothing else.
ChartDocument transposed(const ChartDocument &document, int semitones, const QString &key);

} // namespace ChordTransposer
} // namespace brisola
