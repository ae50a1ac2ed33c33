#pragma once

#include "core/Error.h"

#include <QString>

#include <cstddef>

namespace brisola {

// A well-formed score without the staff or measures a chart is made from.
class MSCXChartError : public Error {
public:
    enum class Code { noMeasures, noStaff };

    explicit MSCXChartError(Code code);

    Code code() const noexcept { return m_code; }

    friend bool operator==(const MSCXChartError &a, const MSCXChartError &b) { return a.m_code == b.m_code; }
    friend std::size_t qHash(const MSCXChartError &error, std::size_t seed = 0)
    {
        return seed ^ static_cast<std::size_t>(error.m_code);
    }

private:
    Code m_code;
};

// A score that is not well-formed XML; carries the parser's own description and the offset.
class XMLParseError : public Error {
public:
    XMLParseError(const QString &path, const QString &reason, long long offset);

    long long offset() const { return m_offset; }

private:
    long long m_offset;
};

} // namespace brisola
