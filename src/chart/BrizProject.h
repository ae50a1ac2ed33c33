#pragma once

#include "chart/ProjectStem.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <vector>

namespace brisola {

// One transcription as found on disk; never stored, always rebuilt from its folder.
// Every location is a local file URL (QUrl::fromLocalFile); the id is the folder's path.
struct BrizProject {
    QString id{}; // the project folder's path
    QString title{};
    QString artist{};
    QDateTime created{};
    QString genre{}; // the chart-kind label as the library records it
    std::optional<std::int64_t> bpm{};
    QString key{};
    std::optional<double> duration{}; // seconds
    std::optional<QUrl> coverURL{};
    std::optional<QUrl> audioURL{};
    QUrl folderURL{};
    std::optional<QUrl> pdfURL{};
    std::optional<QUrl> musicXMLURL{};
    std::optional<QUrl> mscxURL{};
    std::optional<QUrl> chordsURL{};
    std::optional<QUrl> metroURL{};
    std::optional<QUrl> chartDocumentURL{};

    // The stems present as "Stems/<name>.wav" in the folder, in the order vocals, drums, bass,
    // other; looked up on disk on every call.
    std::vector<ProjectStem> availableStems() const;
    // "mm:ss" with uncapped minutes; "--:--" without a usable duration.
    QString durationText() const;
    // Whether the chart editor can open it (chart document, score, chords or tempo file).
    bool isEditableChart() const;

    friend bool operator==(const BrizProject &, const BrizProject &) = default;
};

} // namespace brisola
