/*
 * Builds the error raised when a chart file's version is newer than this application reads,
 * keeping the code and version for comparison.
 */
#include "chart/ChartDocumentError.h"

namespace brisola {

// The version is formatted into the message, which is the only text since unsupportedVersion is
// the sole code.
ChartDocumentError::ChartDocumentError(Code code, std::int64_t version)
    : Error(QStringLiteral("The chart uses an unsupported future version (%1).").arg(version)), m_code(code),
      m_version(version)
{}

ChartDocumentError ChartDocumentError::unsupportedVersion(std::int64_t version)
{
    return ChartDocumentError(Code::unsupportedVersion, version);
}

} // namespace brisola
