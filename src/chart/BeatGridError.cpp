/*
 * Gives every BeatGridError the same invalid-JSON message, stored alongside its code.
 */
#include "chart/BeatGridError.h"

namespace brisola {

BeatGridError::BeatGridError(Code code)
    : Error(QStringLiteral("The tempo file does not contain valid JSON.")), m_code(code)
{}

} // namespace brisola
