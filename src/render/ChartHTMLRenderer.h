#pragma once

#include "core/ResourceLocator.h"
#include "render/ChartA4Layout.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace brisola {

// Turns a laid-out chart into the chart page: one self-contained HTML text with the fonts and the
// logo embedded, the style sheet, every system, the template of further sheets and the page script.
namespace ChartHTMLRenderer {

// Measure id -> section title, as ChartDocument::sectionTitles() gives it.
using SectionTitles = QHash<QUuid, QString>;

// What a page embeds from the resources.
struct Assets {
    QString faces;       // the @font-face rules of the fonts that could be read
    QString logoDataURL; // "data:image/svg+xml;base64,..." or empty when the logo is missing
};

// Reads the fonts and the logo through the locator; a file that is missing or unreadable is left out.
Assets loadAssets(const ResourceLocator &locator);
// loadAssets, computed on first use and kept for the process, omissions included.
const Assets &assets();
// Forgets the kept assets; the next use reads them again through this locator (the standard one
// when none is given). For tests.
void resetAssets(std::optional<ResourceLocator> locator = std::nullopt);

// The chart page in editable (chart editor) or sheet (PDF) mode.
QString page(const ChartA4Layout &layout, bool editable, const SectionTitles &sections);
QString page(const ChartA4Layout &layout, bool editable, const SectionTitles &sections, const Assets &assets);

// The pieces of the page that follow the chart, for updating a shown page in place: the
// first-sheet header, the plain title of later sheets, every system and the memo block (empty when
// the page has none), each exactly as page() writes it.
struct PageParts {
    QString header;
    QString title;
    QStringList systems;
    QString memo;
    friend bool operator==(const PageParts &, const PageParts &) = default;
};
PageParts parts(const ChartA4Layout &layout, bool editable, const SectionTitles &sections);

// The markup of one system.
QString system(const ChartA4Layout::System &system, bool editable, const SectionTitles &sections);

// The style sheet without the font faces, and the page script, as embedded.
const QString &styleSheet();
const QString &pageScript();

// Replaces & < > " by their entities, in that order; the apostrophe stays.
QString escaped(const QString &text);

// The beats a measure draws: its numerator, at least 1 and at most maxBeats.
inline constexpr std::int64_t maxBeats = 64;

} // namespace ChartHTMLRenderer

} // namespace brisola
