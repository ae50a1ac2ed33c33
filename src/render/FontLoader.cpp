#include "render/FontLoader.h"

namespace brisola::FontLoader {

// The static faces are what the chart page embeds; Qt does not apply a variable font's weight when
// it measures, so only they give the printed widths.
const std::array<Entry, 8> brandFonts{{
    {"Sora-VariableFont_wght", "ttf", "BRAND/Sora"},
    {"Sora-Light", "ttf", "BRAND/Sora/static"},
    {"Sora-Bold", "ttf", "BRAND/Sora/static"},
    {"Edwin-Roman", "otf", "MUSIC_FONTS/edwin"},
    {"Edwin-Bold", "otf", "MUSIC_FONTS/edwin"},
    {"Edwin-Italic", "otf", "MUSIC_FONTS/edwin"},
    {"Leland", "otf", "MUSIC_FONTS/leland"},
    {"GothicA1-Bold", "ttf", "MUSIC_FONTS/gothica1"},
}};

QString Entry::relativePath() const
{
    return QString::fromLatin1(folder) + QLatin1Char('/') + QString::fromLatin1(name) + QLatin1Char('.') +
           QString::fromLatin1(extension);
}

void registerBrandFonts(const ResourceLocator &locator,
                        const std::function<bool(const QString &path)> &registrar)
{
    for (const Entry &entry : brandFonts) {
        const auto path = locator.path(entry.relativePath());
        if (!path)
            continue;
        registrar(*path); // a refused file is passed over silently
    }
}

void registerBrandFonts()
{
    registerBrandFonts(ResourceLocator::standard(),
                       [](const QString &path) { return FontRegistry::shared().addFontFile(path); });
}

} // namespace brisola::FontLoader
