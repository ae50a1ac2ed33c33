/*
 * Pure rules that turn transpose amounts, written keys, beat rhythms and section titles into the
 * texts and flags the chart editor screen shows, plus a QML singleton that exposes them. The free
 * functions hold no state, so each result depends only on the arguments and the constants in the
 * header. ChartEditorRulesObject mostly forwards to them. It also builds the rhythm menu and the
 * transpose list from the same functions, so the menu and the single-glyph lookup agree.
 */
#include "editor/ChartEditorRules.h"

#include "chart/ChordTransposer.h"

#include <QVariantMap>

#include <algorithm>

namespace brisola {

namespace ChartEditorRules {

bool isCompact(double width)
{
    // The comparison is strict: a width of exactly compactWidth counts as wide.
    return width < compactWidth;
}

bool hasKey(const QString &writtenKey)
{
    // "--" is treated like an empty key, so neither one counts as a key.
    return !writtenKey.isEmpty() && writtenKey != QLatin1String("--");
}

QString offsetText(int semitones)
{
    // Only positive values get an explicit plus sign; negatives already carry their minus, and
    // zero prints as "0". For example, 3 gives "+3" and -2 gives "-2".
    return semitones > 0 ? QStringLiteral("+%1").arg(semitones) : QString::number(semitones);
}

QString keyText(const QString &writtenKey, const QString &soundingKey, int transpose)
{
    // With a real written key, the caller's sounding key is shown even when transpose is zero; the
    // offset text is only a fallback for charts without a key.
    if (hasKey(writtenKey))
        return soundingKey;
    return transpose != 0 ? offsetText(transpose) : QStringLiteral("Key");
}

QString keyOption(const QString &writtenKey, int semitones)
{
    if (hasKey(writtenKey)) {
        const QString offset = semitones == 0 ? QStringLiteral("original key") : offsetText(semitones);
        // The entry is the result of ChordTransposer::key for this offset, a middle dot, then
        // "original key" for 0 or the signed offset otherwise, such as "+2".
        return ChordTransposer::key(writtenKey, semitones) + QStringLiteral(" \u00B7 ") + offset;
    }
    // Without a key, the entry is only the offset, with a capitalised "Original Key" for zero.
    return semitones == 0 ? QStringLiteral("Original Key") : offsetText(semitones);
}

int clampedTranspose(int semitones)
{
    // With transposeLimit at 6, a value of 9 becomes 6 and -11 becomes -6.
    return std::clamp(semitones, -transposeLimit, transposeLimit);
}

QString rhythmGlyph(ChartBeatRhythm rhythm)
{
    switch (rhythm) {
    case ChartBeatRhythm::quarter:
        return QStringLiteral("\u2669");
    case ChartBeatRhythm::eighths:
        return QStringLiteral("\u266B");
    case ChartBeatRhythm::dottedEighth:
        return QStringLiteral("\u266A. \u266C");
    case ChartBeatRhythm::triplet:
        return QStringLiteral("\u00B3\u266B");
    case ChartBeatRhythm::sixteenths:
        return QStringLiteral("\u266C\u266C");
    case ChartBeatRhythm::rest:
        // Built from a UCS-4 literal because this code point needs more than one UTF-16 unit.
        return QString::fromUcs4(U"\U0001D13D");
    }
    // Reached only for a value outside the listed cases, which gives an empty glyph.
    return {};
}

QString rhythmName(ChartBeatRhythm rhythm)
{
    switch (rhythm) {
    case ChartBeatRhythm::quarter:
        return QStringLiteral("Quarter");
    case ChartBeatRhythm::eighths:
        return QStringLiteral("Two eighths");
    case ChartBeatRhythm::dottedEighth:
        return QStringLiteral("Dotted eighth");
    case ChartBeatRhythm::triplet:
        return QStringLiteral("Triplet");
    case ChartBeatRhythm::sixteenths:
        return QStringLiteral("Four sixteenths");
    case ChartBeatRhythm::rest:
        return QStringLiteral("Rest");
    }
    // As with the glyph, an unlisted value gives an empty name.
    return {};
}

QString rhythmLabel(ChartBeatRhythm rhythm)
{
    return rhythmGlyph(rhythm) + QStringLiteral("  ") + rhythmName(rhythm);
}

QString nextTitle(const QString &after)
{
    // Matching ignores case; any other title, including "Bridge" or empty text, suggests "Chorus".
    const QString text = after.toLower();
    if (text == QLatin1String("intro"))
        return QStringLiteral("Verse");
    if (text == QLatin1String("verse"))
        return QStringLiteral("Chorus");
    if (text == QLatin1String("chorus"))
        return QStringLiteral("Bridge");
    return QStringLiteral("Chorus");
}

bool showsSeparateTracks(bool hasAudio)
{
    return hasAudio;
}

bool showsTempo(const QString &bpm)
{
    // Any non-empty text counts, even whitespace.
    return !bpm.isEmpty();
}

} // namespace ChartEditorRules

QVariantList ChartEditorRulesObject::rhythms()
{
    QVariantList result;
    // Menu order is the order of allChartBeatRhythms. "value" is the raw name that
    // chartBeatRhythmFromRawValue parses back.
    for (ChartBeatRhythm rhythm : allChartBeatRhythms)
        result.append(QVariantMap{{QStringLiteral("value"), rawValue(rhythm)},
                                  {QStringLiteral("glyph"), ChartEditorRules::rhythmGlyph(rhythm)},
                                  {QStringLiteral("name"), ChartEditorRules::rhythmName(rhythm)},
                                  {QStringLiteral("label"), ChartEditorRules::rhythmLabel(rhythm)}});
    return result;
}

QVariantList ChartEditorRulesObject::transposeSteps()
{
    QVariantList result;
    // Counts down from +transposeLimit to -transposeLimit inclusive, which gives 13 entries for a
    // limit of 6, largest first.
    for (int n = ChartEditorRules::transposeLimit; n >= -ChartEditorRules::transposeLimit; --n)
        result.append(n);
    return result;
}

QString ChartEditorRulesObject::rhythmGlyph(const QString &rhythm)
{
    return ChartEditorRules::rhythmGlyph(
        chartBeatRhythmFromRawValue(rhythm).value_or(ChartBeatRhythm::quarter));
}

} // namespace brisola
