#pragma once

#include <QString>

#include <stdexcept>

namespace brisola {

// The one family of errors the application throws: every area's error type derives from it, so a
// caller that only needs to show the failure catches Error and shows text().
class Error : public std::runtime_error {
public:
    explicit Error(const QString &text);

    // The sentence shown to the user, as it is.
    QString text() const { return m_text; }

private:
    QString m_text;
};

} // namespace brisola
