#include "chart/ChartDocumentError.h"

#include <string>

namespace brisola {

ChartDocumentError::ChartDocumentError(Code code, std::int64_t version)
    : std::runtime_error("The chart uses an unsupported future version (" + std::to_string(version) + ")."),
      m_code(code), m_version(version)
{}

ChartDocumentError ChartDocumentError::unsupportedVersion(std::int64_t version)
{
    return ChartDocumentError(Code::unsupportedVersion, version);
}

} // namespace brisola
