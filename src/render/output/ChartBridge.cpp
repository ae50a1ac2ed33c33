/*
 * Checks each message the chart page posts over the web channel and turns it into a call on the
 * editor's actions. ChartBridgeEndpoint only forwards what arrives to its receiver. dispatch reads
 * the action name from the map, checks the types of the fields that action uses, and calls at most
 * one action, or sets the text-editing flag for "typing". ChartEdit carries the checked fields of
 * an edit and exposes its UUIDs as text to the meta-object system.
 */
#include "render/output/ChartBridge.h"

#include "core/UuidText.h"
#include "render/ChartTextEditing.h"

#include <QVariantMap>

#include <cmath>
#include <limits>

namespace brisola {

QString ChartEdit::measureText() const
{
    // An absent measure reads as an empty text.
    return measureID ? uuidText(*measureID) : QString();
}

QString ChartEdit::itemText() const
{
    return itemID ? uuidText(*itemID) : QString();
}

void ChartBridgeEndpoint::postMessage(const QVariant &message)
{
    // Without a receiver the message is dropped.
    if (m_receiver)
        m_receiver(message);
}

namespace ChartBridge {
namespace {

bool isText(const QVariant &value)
{
    // Only a real string counts; a number or Boolean that QVariant could convert to text is
    // rejected.
    return value.metaType().id() == QMetaType::QString;
}

// A script number arrives as a double or, when whole, possibly as an integer type; a Boolean or a
// numeric text is not a number.
std::optional<double> number(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double n = value.toDouble();
        // NaN and infinities are refused, so callers see only finite numbers.
        return std::isfinite(n) ? std::optional<double>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QUuid> uuid(const QVariant &value)
{
    // A UUID must arrive as text; a value of any other type gives none without being parsed.
    return isText(value) ? parseUuid(value.toString()) : std::nullopt;
}

} // namespace

void dispatch(const QVariant &body, const ChartBridgeActions &actions)
{
    // The page must post a map; an array, a text or a null value is ignored.
    if (body.metaType().id() != QMetaType::QVariantMap)
        return;
    const QVariantMap message = body.toMap();
    const QVariant action = message.value(QStringLiteral("action"));
    if (!isText(action))
        return;
    const QString name = action.toString();
    // Read once for every action, though only seek, break, revert and edit use it.
    const std::optional<QUuid> measure = uuid(message.value(QStringLiteral("measure")));

    if (name == QLatin1String("seek")) {
        // A beat must be a whole, finite number from 0 to INT_MAX, so the int cast cannot
        // overflow; 3.0 passes as beat 3, while 2.5, -1 or the text "3" drop the message.
        const std::optional<double> beat = number(message.value(QStringLiteral("beat")));
        // Beats are whole, non-negative indexes; anything else is not a beat of the page.
        if (!measure || !beat || *beat != std::floor(*beat) || *beat < 0 ||
            *beat > double(std::numeric_limits<int>::max()))
            return;
        if (actions.onSeek)
            actions.onSeek(*measure, int(*beat));
    } else if (name == QLatin1String("break")) {
        // Without a valid measure the break toggle is skipped.
        if (measure && actions.onToggleBreak)
            actions.onToggleBreak(*measure);
    } else if (name == QLatin1String("revert")) {
        const QVariant kind = message.value(QStringLiteral("kind"));
        // The kind text is passed on unchecked, and onRevert decides what it means.
        if (measure && isText(kind) && actions.onRevert)
            actions.onRevert(*measure, kind.toString());
    } else if (name == QLatin1String("typing")) {
        const QVariant on = message.value(QStringLiteral("on"));
        // Only a true Boolean turns typing on; a missing field, the text "true" or the number 1
        // turns it off, so a malformed message cannot leave Space captured.
        ChartTextEditing::setActive(on.metaType().id() == QMetaType::Bool && on.toBool());
    } else if (name == QLatin1String("copy")) {
        // Copy, paste and undo carry no fields, so only whether the action is set is checked.
        if (actions.onCopyMeasure)
            actions.onCopyMeasure();
    } else if (name == QLatin1String("paste")) {
        if (actions.onPasteMeasure)
            actions.onPasteMeasure();
    } else if (name == QLatin1String("undo")) {
        if (actions.onUndo)
            actions.onUndo();
    } else if (name == QLatin1String("edit")) {
        const QVariant kind = message.value(QStringLiteral("kind"));
        // An edit needs its kind as text; every other field is optional and takes a default when
        // it is absent or has the wrong type.
        if (!isText(kind))
            return;
        ChartEdit edit;
        edit.kind = kind.toString();
        edit.measureID = measure;
        // A missing or non-numeric beat becomes 0, so an absent beat cannot be told apart from
        // beat 0; unlike seek, fractions and negative beats pass here.
        edit.beat = number(message.value(QStringLiteral("beat"))).value_or(0);
        // The item comes from the "id" field, not from a field named "item".
        edit.itemID = uuid(message.value(QStringLiteral("id")));
        const QVariant text = message.value(QStringLiteral("text"));
        edit.text = isText(text) ? text.toString() : QString();
        if (actions.onEdit)
            actions.onEdit(edit);
    }
}

} // namespace ChartBridge
} // namespace brisola
