/*
 * Transposes a key name by moving its pitch class around twelve steps and spelling the result
 * again. The sharp table is used, or the flat table when the name had a "b" accidental. Any text
 * after the note is kept as it was.
 */
#include "chart/MusicKey.h"

#include "core/BlankTrim.h"

#include <array>

namespace brisola::MusicKey {

namespace {

const std::array<QStringView, 12> sharps = {u"C",  u"C#", u"D",  u"D#", u"E",  u"F",
                                            u"F#", u"G",  u"G#", u"A",  u"A#", u"B"};
const std::array<QStringView, 12> flats = {u"C",  u"Db", u"D",  u"Eb", u"E",  u"F",
                                           u"Gb", u"G",  u"Ab", u"A",  u"Bb", u"B"};

} // namespace

std::optional<QString> transpose(const QString &name, int semitones)
{
    const QStringView text = trimBlanks(name);
    if (text.isEmpty())
        return std::nullopt;
    const QString first = QString(text.front()).toUpper();
    int pitch = -1;
    // Only the one-letter entries can equal a single upper-cased letter, so a name that starts
    // with anything but A to G gives none.
    for (int i = 0; i < 12; ++i) {
        if (sharps[i] == first)
            pitch = i;
    }
    if (pitch < 0)
        return std::nullopt;
    int accidental = 0;
    qsizetype consumed = 1;
    const auto *table = &sharps;
    if (text.size() > 1 && text[1] == u'#') {
        accidental = 1;
        consumed = 2;
    } else if (text.size() > 1 && text[1] == u'b') {
        accidental = -1;
        consumed = 2;
        table = &flats;
    }
    // The double modulo keeps the index in 0 to 11 for negative shifts: "C" by -1 gives (0 - 1) %
    // 12 = -1, then +12 and % 12 give 11, "B"; "Bb" by +2 gives 11 - 1 + 2 = 12, so index 0, "C".
    const long long target = ((static_cast<long long>(pitch) + accidental + semitones) % 12 + 12) % 12;
    // The rest after the note is appended unchanged, so "am" moved by 2 gives "B" plus "m", "Bm".
    return (*table)[target].toString() + text.sliced(consumed).toString();
}

} // namespace brisola::MusicKey
