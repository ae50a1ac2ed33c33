#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The system text styles the screens use, with fixed sizes (points = QML pixels) and weights, in
// the system's own family, plus the few system colours they use (secondary label, green, orange,
// window background).
class SystemStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QFont caption2 READ caption2 CONSTANT)
    Q_PROPERTY(QFont caption READ caption CONSTANT)
    Q_PROPERTY(QFont callout READ callout CONSTANT)
    Q_PROPERTY(QFont headline READ headline CONSTANT)
    Q_PROPERTY(QFont body READ body CONSTANT)
    Q_PROPERTY(QFont title3 READ title3 CONSTANT)
    Q_PROPERTY(QFont title2 READ title2 CONSTANT)
    Q_PROPERTY(QFont title READ title CONSTANT)
    Q_PROPERTY(QFont largeTitle READ largeTitle CONSTANT)
    Q_PROPERTY(QColor label READ label CONSTANT)
    Q_PROPERTY(QColor secondaryLabel READ secondaryLabel CONSTANT)
    Q_PROPERTY(QColor green READ green CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)

public:
    using QObject::QObject;

    enum class Style { Caption2, Caption, Callout, Headline, Body, Title3, Title2, Title, LargeTitle };
    static double pointSize(Style style);
    static QFont font(Style style);

    // The system face at a point size and weight (for symbols and texts set in the system font at
    // a given size).
    Q_INVOKABLE static QFont system(double size, int weight);

    static QFont caption2() { return font(Style::Caption2); }
    static QFont caption() { return font(Style::Caption); }
    static QFont callout() { return font(Style::Callout); }
    static QFont headline() { return font(Style::Headline); }
    static QFont body() { return font(Style::Body); }
    static QFont title3() { return font(Style::Title3); }
    static QFont title2() { return font(Style::Title2); }
    static QFont title() { return font(Style::Title); }
    static QFont largeTitle() { return font(Style::LargeTitle); }

    static QColor label();
    static QColor secondaryLabel();
    static QColor green();
    static QColor orange();
    static QColor background();
};

} // namespace brisola
