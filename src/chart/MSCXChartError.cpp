/*
 * Builds the messages of the two score errors: MSCXChartError takes its text from its code, and
 * XMLParseError puts the path, the parser's reason and the byte offset into one sentence and also
 * keeps the offset.
 */
#include "chart/MSCXChartError.h"

namespace brisola {

namespace {

QString codeText(MSCXChartError::Code code)
{
    switch (code) {
    case MSCXChartError::Code::noMeasures:
        return QStringLiteral("The MSCX file has no editable measures.");
    case MSCXChartError::Code::noStaff:
        return QStringLiteral("The MSCX file has no valid staff.");
    }
    // Reached only for a value outside the listed codes, which then gives an empty message.
    return {};
}

} // namespace

MSCXChartError::MSCXChartError(Code code) : Error(codeText(code)), m_code(code) {}

XMLParseError::XMLParseError(const QString &path, const QString &reason, long long offset)
    : Error(QStringLiteral("The score “%1” is not well-formed XML: %2 (at byte %3).")
                .arg(path, reason)
                .arg(offset)),
      m_offset(offset)
{}

} // namespace brisola
