#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace brisola {

// Writes `bytes` to a temporary sibling of `path`, then renames it over `path`, so a reader sees
// the old file or the whole new one and a failed write leaves the old file as it was. Returns an
// empty text on success, else the reason. `permissions`, when given, apply to the new file.
// Temporaries that earlier writes of the same file left behind when they were cut short go first.
[[nodiscard]] QString writeFileAtomically(const QString &path, const QByteArray &bytes,
                                          QFileDevice::Permissions permissions = {});

} // namespace brisola
