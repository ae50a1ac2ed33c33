/*
 * Keeps the description both as the std::runtime_error message and as the QString the status line
 * shows.
 */
#include "library/LibraryError.h"

namespace brisola {

LibraryError::LibraryError(const QString &description)
    : std::runtime_error(description.toStdString()), m_description(description)
{}

} // namespace brisola
