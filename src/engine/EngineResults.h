#pragma once

#include "engine/EngineSection.h"
#include "engine/RenderedSheet.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <optional>

// The checks a job applies to the engine's reply and to the files it names, in their fixed order.
// Each throws EngineError with the user's text, or the decoding or file error unchanged.
namespace brisola::EngineResults {

struct JobReply {
    int httpStatus = 0;
    QByteArray body;
};

// An engine path taken under the root: trimmed, split at "/", empty and "." pieces dropped. A
// leading slash does not make it absolute. No pieces, or a ".." piece, gives nothing.
std::optional<QString> resolveOutputPath(const QString &path, const QString &root);

// token is masked in any reply text shown.
RenderedSheet renderResult(const JobReply &reply, const QString &root, const QString &token);
std::map<QString, QString> stemsResult(const JobReply &reply, const QString &root, const QString &token);
QList<EngineSection> sectionsResult(const JobReply &reply, const QString &token);

} // namespace brisola::EngineResults
