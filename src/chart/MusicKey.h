#pragma once

#include <QString>

#include <optional>

namespace brisola {

// The stems studio's key names: one "#" or "b" accidental, either letter case, always re-spelled.
namespace MusicKey {

// None for a blank or unreadable name.
std::optional<QString> transpose(const QString &name, int semitones);

} // namespace MusicKey
} // namespace brisola
