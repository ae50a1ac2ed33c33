#pragma once

#include <QString>

#include <stdexcept>

namespace brisola {

// A failure of the library's file work (the library root cannot be created or listed); its
// description is the text the library status line shows.
class LibraryError : public std::runtime_error {
public:
    explicit LibraryError(const QString &description);
    QString description() const { return m_description; }

private:
    QString m_description;
};

} // namespace brisola
