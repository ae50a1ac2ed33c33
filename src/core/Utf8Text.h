#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace brisola {

// The bytes as UTF-8 text; none for anything that is not valid UTF-8 to its last byte. Decoded
// statelessly, so that a character cut by the end of the bytes is an error rather than dropped.
std::optional<QString> decodeUtf8(const QByteArray &bytes);

} // namespace brisola
