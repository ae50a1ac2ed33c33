/*
 * Wires the library's import hooks to the real probe, PDF exporter and score branding, each
 * wrapped in a lambda forwarding its arguments.
 */
#include "app/AppImportServices.h"

#include "library/AudioDurationProbe.h"
#include "render/output/ChartPDFExporter.h"
#include "render/output/MuseScoreEditorBranding.h"

namespace brisola::AppImportServices {

ImportServices standard()
{
    ImportServices services;
    services.measureDuration = [](QString path) { return AudioDurationProbe::measure(std::move(path)); };
    services.writeProjectPDF = [](BrizProject project) {
        return ChartPDFExporter::writeProjectPDF(std::move(project));
    };
    services.brandScore = [](const QString &mscxPath, const QString &title, std::optional<int> bpm) {
        MuseScoreEditorBranding::applyScoreMetadata(mscxPath, title, bpm);
    };
    return services;
}

} // namespace brisola::AppImportServices
