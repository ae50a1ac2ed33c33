/*
 * Keeps one text both as the standard message and as a QString.
 */
#include "core/Error.h"

namespace brisola {

Error::Error(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}

} // namespace brisola
