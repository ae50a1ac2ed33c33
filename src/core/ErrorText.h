#pragma once

#include <QString>

#include <exception>

namespace brisola {

// The sentence to show for whatever an operation threw: an Error's own text, a standard
// exception's message, else the caller's fallback (each use knows what it was doing).
QString errorText(const std::exception_ptr &error, const QString &fallback);

} // namespace brisola
