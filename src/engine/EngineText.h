#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Text that comes from the engine (a reply body, its log) and is shown to the user: plain text of
// bounded length, with the session token masked should the engine ever echo it.
namespace brisola::EngineText {

inline constexpr qsizetype kShownCharacters = 2048;

// The bytes as UTF-8, or nothing when they are not valid UTF-8.
std::optional<QString> utf8(const QByteArray &bytes);

// The first kShownCharacters characters, "…" marking a cut, token replaced by "***".
QString fromReply(const QString &text, const QString &token);

// The log's last kShownCharacters characters, "…" marking a cut, token replaced by "***";
// invalid UTF-8 sequences become replacement characters.
QString fromLog(const QByteArray &log, const QString &token);

QString maskToken(QString text, const QString &token);

} // namespace brisola::EngineText
