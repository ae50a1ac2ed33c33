#pragma once

#include <QString>

namespace brisola {

// The names an import derives from the audio file and the chart title.
namespace ImportNames {

// Whether the file's extension, lower-cased, is one of wav, mp3, m4a, aif, aiff, caf.
bool isAcceptedAudio(const QString &fileName);

// The proposed chart name: the file name without its extension, trimmed, then cut to its first 25
// user-perceived characters (the cut is not trimmed again).
QString draftTitle(const QString &fileName);

// The transcription folder's name: lower-cased, split at everything that is not a letter, mark or
// digit, joined with "-", at most 200 UTF-8 bytes (cut between characters); "transcription" when
// nothing is left.
QString slug(const QString &name);

// A title made safe as one path component: "/", "\", NUL and control characters become "-",
// leading dots and spaces go, at most 200 UTF-8 bytes (cut between characters); "Chart" when
// nothing is left. The record and the score keep the real title.
QString fileComponent(const QString &title);

// `folder` + "/" + `name`, after checking that the name is one component that stays in `folder`.
// Throws LibraryError otherwise.
QString childPath(const QString &folder, const QString &name);

} // namespace ImportNames
} // namespace brisola
