#pragma once

#include "core/Error.h"

namespace brisola {

// A failure of the audio layer; text() is what the user is shown.
class AudioError : public Error {
public:
    using Error::Error;
};

} // namespace brisola
