/*
 * Transposes chord symbols and key names. A leading upper-case note letter with its run of sharp
 * or flat signs is read as a pitch class, shifted modulo 12 and written back from a sharp or a
 * flat name table, and the text after it is copied as it stands. In a document, every chord takes
 * the spelling chosen once from the target key.
 */
#include "chart/ChordTransposer.h"

#include "core/BlankTrim.h"

#include "chart/ChartDocument.h"

#include <array>
#include <optional>

namespace brisola::ChordTransposer {

namespace {

// Indexed by pitch class 0 to 11; the two tables differ only at the five black keys.
const std::array<QStringView, 12> sharpNames = {u"C",  u"C#", u"D",  u"D#", u"E",  u"F",
                                                u"F#", u"G",  u"G#", u"A",  u"A#", u"B"};
const std::array<QStringView, 12> flatNames = {u"C",  u"Db", u"D",  u"Eb", u"E",  u"F",
                                               u"Gb", u"G",  u"Ab", u"A",  u"Bb", u"B"};

// The Unicode sharp and flat signs count the same as '#' and 'b'.
constexpr char16_t sharpSign = u'\u266F';
constexpr char16_t flatSign = u'\u266D';

// Target pitch classes spelled with flats: Db, Eb, F, Ab and Bb; every other key takes sharps.
bool isFlatKey(int pitch)
{
    return pitch == 1 || pitch == 3 || pitch == 5 || pitch == 8 || pitch == 10;
}

int pitchClass(long long value)
{
    // Stays in 0 to 11 for negative input too: -1 gives 11 and 14 gives 2.
    return static_cast<int>((value % 12 + 12) % 12);
}

std::optional<int> letterPitch(QChar c)
{
    switch (c.unicode()) {
    case u'C':
        return 0;
    case u'D':
        return 2;
    case u'E':
        return 4;
    case u'F':
        return 5;
    case u'G':
        return 7;
    case u'A':
        return 9;
    case u'B':
        return 11;
    default:
        return std::nullopt;
    }
}

struct NoteName {
    int pitch = 0;
    QStringView rest;
};

std::optional<NoteName> split(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Only an upper-case note letter starts a note name.
    const std::optional<int> letter = letterPitch(text.front());
    if (!letter)
        return std::nullopt;
    long long value = *letter;
    qsizetype i = 1;
    // Every accidental counts, so doubles work: "Bbb" reads as 9 and "Cb" wraps to 11.
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'#' || c == sharpSign)
            ++value;
        else if (c == u'b' || c == flatSign)
            --value;
        else
            break;
    }
    // The rest starts at the first character that is not an accidental, e.g. "Bbm7" gives 10 and
    // "m7".
    return NoteName{pitchClass(value), text.sliced(i)};
}

} // namespace

QString chord(const QString &symbol, int semitones, bool flats)
{
    // Zero semitones returns the symbol untouched, even when its spelling differs from the tables.
    if (semitones == 0)
        return symbol;
    QString result;
    result.reserve(symbol.size() + 4);
    // Slash pieces move separately, so a bass note moves with its chord: "G7/B" up 2 with sharps
    // gives "A7/C#".
    const auto pieces = QStringView(symbol).split(u'/');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            result += u'/';
        if (const std::optional<NoteName> note = split(pieces[i])) {
            const int target = pitchClass(static_cast<long long>(note->pitch) + semitones);
            result += (flats ? flatNames : sharpNames)[target];
            result += note->rest;
        } else {
            // A piece with no note letter, such as "N.C.", is kept as written.
            result += pieces[i];
        }
    }
    return result;
}

QString key(const QString &name, int semitones)
{
    if (semitones == 0)
        return name;
    // Blanks around the key are trimmed before reading; an unreadable key comes back with its
    // blanks.
    const std::optional<NoteName> note = split(trimBlanks(name));
    if (!note)
        return name;
    const int target = pitchClass(static_cast<long long>(note->pitch) + semitones);
    // The spelling follows the target alone, e.g. "D" up 3 gives "F" and "A minor" up 1 gives "Bb
    // minor".
    return (isFlatKey(target) ? flatNames : sharpNames)[target].toString() + note->rest.toString();
}

bool prefersFlats(const QString &key, int semitones)
{
    const std::optional<NoteName> note = split(trimBlanks(key));
    return note && isFlatKey(pitchClass(static_cast<long long>(note->pitch) + semitones));
}

ChartDocument transposed(const ChartDocument &document, int semitones, const QString &keyName)
{
    ChartDocument copy = document;
    if (semitones == 0)
        return copy;
    // The chord spelling comes from the `keyName` argument, not from the heading's key.
    const bool flats = prefersFlats(keyName, semitones);
    for (ChartMeasure &measure : copy.measures) {
        for (ChartChord &c : measure.chords)
            c.symbol = chord(c.symbol, semitones, flats);
    }
    // Only a heading that names a key has it changed.
    if (copy.heading && copy.heading->key)
        copy.heading->key = key(*copy.heading->key, semitones);
    return copy;
}

} // namespace brisola::ChordTransposer
