#include "chart/BeatGridError.h"

namespace brisola {

BeatGridError::BeatGridError(Code code)
    : std::runtime_error("The tempo file does not contain valid JSON."), m_code(code)
{}

} // namespace brisola
