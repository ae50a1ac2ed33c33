#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <optional>

namespace brisola {

// The one text form of a UUID in files, page attributes, job ids and scripts: 36 characters,
// upper-case hexadecimal, no braces.
QString uuidText(const QUuid &uuid);

// Accepts exactly five hyphen-joined groups of 8-4-4-4-12 hexadecimal digits in either case;
// anything else (braces, a missing hyphen, stray spaces) is absent.
std::optional<QUuid> parseUuid(QStringView text);

// A fresh random (version 4) identifier.
QUuid newUuid();

} // namespace brisola

// QUuid as a key of std::unordered_map / std::unordered_set (Qt gives only qHash).
template <> struct std::hash<QUuid> {
    std::size_t operator()(const QUuid &uuid) const noexcept { return qHash(uuid); }
};
