#pragma once

#include "core/Error.h"

namespace brisola {

// The chart PDF could not be made: no page to print, a page count the page script did not give,
// or output that is not a usable PDF.
class ChartPDFError : public Error {
public:
    enum class Code { couldNotCreateDocument };
    explicit ChartPDFError(Code code = Code::couldNotCreateDocument)
        : Error(QStringLiteral("Could not create the chart PDF.")), m_code(code)
    {}
    Code code() const { return m_code; }
    friend bool operator==(const ChartPDFError &a, const ChartPDFError &b) { return a.m_code == b.m_code; }

private:
    Code m_code;
};

// The chart page could not be loaded or printed by the web engine; carries the engine's reason.
class ChartPageLoadError : public Error {
public:
    using Error::Error;
};

} // namespace brisola
