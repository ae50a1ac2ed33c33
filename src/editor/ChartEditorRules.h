#pragma once

#include "chart/ChartDocument.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// What the chart editor screen and its toolbar show, decided here so that the views only bind:
// the key texts of the transpose menu, the note-value glyphs, which controls exist, the compact
// threshold and the next suggested section title.
namespace ChartEditorRules {

inline constexpr double compactWidth = 860;
inline constexpr int transposeLimit = 6;

bool isCompact(double width);
// A written key that names one: neither empty nor "--".
bool hasKey(const QString &writtenKey);
// The transpose menu's text: the sounding key, else the signed offset, else "Key".
QString keyText(const QString &writtenKey, const QString &soundingKey, int transpose);
// The label of the transpose entry for `semitones`.
QString keyOption(const QString &writtenKey, int semitones);
QString offsetText(int semitones);
int clampedTranspose(int semitones);
QString rhythmGlyph(ChartBeatRhythm rhythm);
QString rhythmName(ChartBeatRhythm rhythm);
// The glyph, two spaces, the name.
QString rhythmLabel(ChartBeatRhythm rhythm);
// The suggestion after a section title was added.
QString nextTitle(const QString &after);
bool showsSeparateTracks(bool hasAudio);
bool showsTempo(const QString &bpm);

} // namespace ChartEditorRules

// The rules for QML.
class ChartEditorRulesObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ChartEditorRules)
    QML_SINGLETON
    Q_PROPERTY(QVariantList rhythms READ rhythms CONSTANT)
    Q_PROPERTY(QVariantList transposeSteps READ transposeSteps CONSTANT)
    Q_PROPERTY(QString glyphFamily READ glyphFamily CONSTANT)

public:
    using QObject::QObject;

    // One entry per note value in menu order: value (stored name), glyph, name, label.
    static QVariantList rhythms();
    // +6 down to -6.
    static QVariantList transposeSteps();
    // The family that draws the note-value glyphs.
    static QString glyphFamily() { return QStringLiteral("DejaVu Sans"); }

    Q_INVOKABLE static bool isCompact(double width) { return ChartEditorRules::isCompact(width); }
    Q_INVOKABLE static bool hasKey(const QString &writtenKey) { return ChartEditorRules::hasKey(writtenKey); }
    Q_INVOKABLE static QString keyText(const QString &writtenKey, const QString &soundingKey, int transpose)
    {
        return ChartEditorRules::keyText(writtenKey, soundingKey, transpose);
    }
    Q_INVOKABLE static QString keyOption(const QString &writtenKey, int semitones)
    {
        return ChartEditorRules::keyOption(writtenKey, semitones);
    }
    // The glyph of a stored rhythm name; the quarter's for an unknown one.
    Q_INVOKABLE static QString rhythmGlyph(const QString &rhythm);
    Q_INVOKABLE static QString nextTitle(const QString &after) { return ChartEditorRules::nextTitle(after); }
    Q_INVOKABLE static bool showsSeparateTracks(bool hasAudio)
    {
        return ChartEditorRules::showsSeparateTracks(hasAudio);
    }
    Q_INVOKABLE static bool showsTempo(const QString &bpm) { return ChartEditorRules::showsTempo(bpm); }
};

} // namespace brisola
