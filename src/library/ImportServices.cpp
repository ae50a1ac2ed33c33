/*
 * Builds the application's import services: the duration probe always, the chart PDF writer and
 * score branding only when chart output is compiled in, leaving them empty otherwise so the
 * pipeline skips those steps.
 */
#include "library/ImportServices.h"

#include "library/AudioDurationProbe.h"

#ifdef BRISOLA_LIBRARY_CHART_OUTPUT
#include "render/ChartPDFExporter.h"
#include "render/MuseScoreEditorBranding.h"
#endif

namespace brisola {

ImportServices ImportServices::standard()
{
    ImportServices services;
    services.measureDuration = [](QString path) { return AudioDurationProbe::measure(std::move(path)); };
#ifdef BRISOLA_LIBRARY_CHART_OUTPUT
    services.writeProjectPDF = [](BrizProject project) {
        return ChartPDFExporter::writeProjectPDF(std::move(project));
    };
    services.brandScore = [](const QString &mscxPath, const QString &title, std::optional<int> bpm) {
        MuseScoreEditorBranding::applyScoreMetadata(mscxPath, title, bpm);
    };
#endif
    return services;
}

} // namespace brisola
