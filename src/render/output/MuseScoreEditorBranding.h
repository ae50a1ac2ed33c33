#pragma once

#include "core/Error.h"

#include <QString>

#include <optional>

namespace brisola {

// The score could not be branded; the file is left as it was.
class MuseScoreEditorBrandingError : public Error {
public:
    enum class Code { noStaff, unreadable, malformed, unwritable };
    explicit MuseScoreEditorBrandingError(Code code, const QString &detail = {});
    Code code() const { return m_code; }

private:
    Code m_code;
};

// Brands the engine's MSCX score for the score editor: a header frame with the title and the
// brand line, "Sora" for every text style, the title in the meta tags and a tempo marking on the
// first measure. Running it again updates the same marks instead of adding new ones.
namespace MuseScoreEditorBranding {

// Rewrites the file atomically. Throws MuseScoreEditorBrandingError (no score or staff, unreadable,
// malformed, not writable); the file is untouched on any failure.
void applyScoreMetadata(const QString &mscxPath, const QString &title, std::optional<int> bpm);

// The short line that names the product in the header frame and the composer tag.
QString brandLine();

} // namespace MuseScoreEditorBranding

} // namespace brisola
