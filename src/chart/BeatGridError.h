#pragma once

#include "core/Error.h"

#include <cstddef>

namespace brisola {

// A tempo file that parses as JSON but whose top level is not an object.
class BeatGridError : public Error {
public:
    enum class Code { invalidJSON };

    explicit BeatGridError(Code code = Code::invalidJSON);

    Code code() const noexcept { return m_code; }

    friend bool operator==(const BeatGridError &a, const BeatGridError &b) { return a.m_code == b.m_code; }
    friend std::size_t qHash(const BeatGridError &error, std::size_t seed = 0)
    {
        return seed ^ static_cast<std::size_t>(error.m_code);
    }

private:
    Code m_code;
};

} // namespace brisola
