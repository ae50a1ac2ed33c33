#pragma once

#include "core/ResourceLocator.h"
#include "render/FontRegistry.h"

#include <QString>

#include <array>
#include <functional>

namespace brisola {

// Makes the brand and music fonts, which travel as resource files, known to this process.
namespace FontLoader {

struct Entry {
    const char *name;
    const char *extension;
    const char *folder;
    QString relativePath() const;
};

// The fonts, in the order they are registered.
extern const std::array<Entry, 8> brandFonts;

// Registers each brand font file found by the locator; a missing file is skipped, a refused one
// passed over. Never fails and reports nothing.
void registerBrandFonts(const ResourceLocator &locator,
                        const std::function<bool(const QString &path)> &registrar);
// The application's call: the standard resource roots into FontRegistry::shared().
void registerBrandFonts();

} // namespace FontLoader

} // namespace brisola
