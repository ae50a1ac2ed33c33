#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace brisola {

// The texts of the stems studio's tempo and key chips. Whole numbers are the nearest, with halves
// rounded away from zero.
namespace StemsTexts {

// The nearest whole percent of a rate.
long long pct(double rate);
// With a tempo: the nearest whole BPM at the rate; without one: the percent with "%".
QString tempoText(double rate, std::optional<std::int64_t> bpm);
// A tempo menu item: "108 BPM · 90%", or "90%" without a tempo.
QString rateLabel(double rate, std::optional<std::int64_t> bpm);
// "+n" from 1 up, else the plain number ("0", "-2").
QString signedText(int n);
// The key chip: the key transposed by the shift; without a usable key "Key" at 0, else the shift.
QString keyText(const QString &key, int semitones);
// A key menu item: "C (original)", "D (+2)", or the signed shift without a usable key.
QString pitchLabel(const QString &key, int semitones);

// The menus' fixed choices.
QVariantList tempoRates();
QVariantList pitchShifts();

} // namespace StemsTexts

// The same texts for QML.
class StemsToolTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList tempoRates READ tempoRates CONSTANT)
    Q_PROPERTY(QVariantList pitchShifts READ pitchShifts CONSTANT)

public:
    using QObject::QObject;
    QVariantList tempoRates() const { return StemsTexts::tempoRates(); }
    QVariantList pitchShifts() const { return StemsTexts::pitchShifts(); }
    // bpm 0 or less: no tempo.
    Q_INVOKABLE QString tempoText(double rate, double bpm) const;
    Q_INVOKABLE QString rateLabel(double rate, double bpm) const;
    Q_INVOKABLE QString keyText(const QString &key, int semitones) const
    {
        return StemsTexts::keyText(key, semitones);
    }
    Q_INVOKABLE QString pitchLabel(const QString &key, int semitones) const
    {
        return StemsTexts::pitchLabel(key, semitones);
    }
};

} // namespace brisola
