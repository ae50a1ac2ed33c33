#include "chart/MSCXChartError.h"

namespace brisola {

namespace {

const char *text(MSCXChartError::Code code)
{
    switch (code) {
    case MSCXChartError::Code::noMeasures:
        return "The MSCX file has no editable measures.";
    case MSCXChartError::Code::noStaff:
        return "The MSCX file has no valid staff.";
    }
    return "";
}

} // namespace

MSCXChartError::MSCXChartError(Code code) : std::runtime_error(text(code)), m_code(code) {}

XMLParseError::XMLParseError(const QString &path, const QString &reason, long long offset)
    : std::runtime_error(QStringLiteral("The score “%1” is not well-formed XML: %2 (at byte %3).")
                             .arg(path, reason)
                             .arg(offset)
                             .toStdString()),
      m_offset(offset)
{}

} // namespace brisola
