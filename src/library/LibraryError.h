#pragma once

#include "core/Error.h"

namespace brisola {

// A failure of the library's file work (the library root cannot be created or listed); its text
// is what the library status line shows.
class LibraryError : public Error {
public:
    using Error::Error;
};

} // namespace brisola
