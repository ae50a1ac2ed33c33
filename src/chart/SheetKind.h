#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace brisola {

// The kinds of chart the application makes. Used as a value: `SheetKind kind = SheetKind::vocal;`,
// `switch (kind)`, `kind.title()`.
class SheetKind {
public:
    enum Value { velora, vocal, nashville, drums };

    constexpr SheetKind(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    // Exact, case-sensitive match of the raw value ("Drum Sheet" and "chart" give none).
    static std::optional<SheetKind> fromRawValue(QStringView text);

    // "Chart", "Vocal Chart", "Nashville Chart", "Drums": the stored identity of the kind.
    QString rawValue() const;
    QString id() const { return rawValue(); }
    // The label shown and recorded for the kind; the drum kind reads "Drum Sheet".
    QString title() const;

    static constexpr std::array<Value, 4> allCases = {velora, vocal, nashville, drums};
    // The kinds offered for new charts, in order (drums is not offered).
    static constexpr std::array<Value, 3> selectable = {velora, vocal, nashville};

private:
    Value m_value;
};

} // namespace brisola

template <> struct std::hash<brisola::SheetKind> {
    std::size_t operator()(brisola::SheetKind kind) const noexcept
    {
        return std::hash<int>{}(static_cast<int>(kind.value()));
    }
};
