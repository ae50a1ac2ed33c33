#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <optional>

namespace brisola {

// A text field of the chart page was edited: what the page sent, validated.
struct ChartEdit {
    Q_GADGET
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString measure READ measureText)
    Q_PROPERTY(double beat MEMBER beat)
    Q_PROPERTY(QString item READ itemText)
    Q_PROPERTY(QString text MEMBER text)
public:
    QString kind;
    std::optional<QUuid> measureID; // none when absent, empty or not a UUID
    double beat = 0;                // 0 when absent or not a number
    std::optional<QUuid> itemID;    // the chord or annotation; none when absent, empty or not a UUID
    QString text;

    QString measureText() const;
    QString itemText() const;
    friend bool operator==(const ChartEdit &, const ChartEdit &) = default;
};

// What the chart editor does with the page's messages. An empty action ignores its message.
struct ChartBridgeActions {
    std::function<void(const ChartEdit &)> onEdit;
    std::function<void(const QUuid &measure, int beat)> onSeek;
    std::function<void(const QUuid &measure)> onToggleBreak;
    std::function<void(const QUuid &measure, const QString &kind)> onRevert;
    std::function<void()> onCopyMeasure;
    std::function<void()> onPasteMeasure;
    std::function<void()> onUndo;
};

namespace ChartBridge {

// Validates one message from the page (untrusted) and calls at most one action; a "typing"
// message sets ChartTextEditing instead. Anything malformed is ignored silently.
void dispatch(const QVariant &body, const ChartBridgeActions &actions);

} // namespace ChartBridge

// The one object the page can reach over the web channel, under the name "chart". It offers a
// single entry point; what arrives is handed on unread.
class ChartBridgeEndpoint : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QVariant &)>;
    explicit ChartBridgeEndpoint(Receiver receiver, QObject *parent = nullptr)
        : QObject(parent), m_receiver(std::move(receiver))
    {}

    Q_INVOKABLE void postMessage(const QVariant &message);

private:
    Receiver m_receiver;
};

} // namespace brisola

Q_DECLARE_METATYPE(brisola::ChartEdit)
