/*
 * Formats the tempo and key chips and their menu items. The inputs are a playback rate, an
 * optional whole-number tempo, a key name and a semitone shift; MusicKey does the transposing. The
 * QML singleton forwards to these functions, first turning its plain bpm number into the optional
 * tempo.
 */
#include "stems/StemsToolTexts.h"

#include "chart/MusicKey.h"

#include <cmath>

namespace brisola {

namespace StemsTexts {

long long pct(double rate)
{
    // For example, 0.9 gives 90.
    return std::llround(rate * 100);
}

QString tempoText(double rate, std::optional<std::int64_t> bpm)
{
    if (!bpm)
        return QString::number(pct(rate)) + u'%';
    // A rate of 0.9 at 120 BPM gives 108.
    return QString::number(std::llround(rate * double(*bpm)));
}

QString rateLabel(double rate, std::optional<std::int64_t> bpm)
{
    if (!bpm)
        return QString::number(pct(rate)) + u'%';
    return QString::number(std::llround(rate * double(*bpm))) + QStringLiteral(" BPM \u00B7 ") +
           QString::number(pct(rate)) + u'%';
}

QString signedText(int n)
{
    // Zero gets no sign.
    return n >= 1 ? u'+' + QString::number(n) : QString::number(n);
}

QString keyText(const QString &key, int semitones)
{
    if (const std::optional<QString> moved = MusicKey::transpose(key, semitones))
        return *moved;
    // A key that MusicKey cannot transpose gives no key name here.
    return semitones == 0 ? QStringLiteral("Key") : signedText(semitones);
}

QString pitchLabel(const QString &key, int semitones)
{
    const std::optional<QString> moved = MusicKey::transpose(key, semitones);
    if (!moved)
        return signedText(semitones);
    if (semitones == 0)
        return *moved + QStringLiteral(" (original)");
    return *moved + QStringLiteral(" (") + signedText(semitones) + u')';
}

QVariantList tempoRates()
{
    return {0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5};
}

QVariantList pitchShifts()
{
    QVariantList shifts;
    // Thirteen shifts, from −6 through +6.
    for (int n = -6; n <= 6; ++n)
        shifts.append(n);
    return shifts;
}

} // namespace StemsTexts

namespace {
std::optional<std::int64_t> tempo(double bpm)
{
    // NaN also fails this test; a bpm of 119.6 rounds to 120.
    if (!(bpm > 0))
        return std::nullopt;
    return std::int64_t(std::llround(bpm));
}
} // namespace

QString StemsToolTexts::tempoText(double rate, double bpm) const
{
    return StemsTexts::tempoText(rate, tempo(bpm));
}

QString StemsToolTexts::rateLabel(double rate, double bpm) const
{
    return StemsTexts::rateLabel(rate, tempo(bpm));
}

} // namespace brisola
