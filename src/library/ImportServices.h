#pragma once

#include "chart/BrizProject.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace brisola {

// What the import and the stores around it call outside the library: the chart PDF writer, the
// score branding and the duration probe. The application's come from its composition root; tests
// give fakes. An empty function skips its step (each step only adds value to an import).
struct ImportServices {
    // Builds and saves the chart document and replaces the project's PDF with the chart PDF.
    std::function<QCoro::Task<void>(BrizProject)> writeProjectPDF;
    // Brands the MSCX score in place for the score editor (title, tempo); throws on failure.
    std::function<void(const QString &mscxPath, const QString &title, std::optional<int> bpm)> brandScore;
    // The audio's length in seconds, or none.
    std::function<QCoro::Task<std::optional<double>>(QString path)> measureDuration;
};

} // namespace brisola
