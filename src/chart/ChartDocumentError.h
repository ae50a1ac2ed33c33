#pragma once

#include "core/Error.h"

#include <cstdint>

namespace brisola {

// A chart document written by a later version of the application.
class ChartDocumentError : public Error {
public:
    enum class Code { unsupportedVersion };

    static ChartDocumentError unsupportedVersion(std::int64_t version);

    Code code() const noexcept { return m_code; }
    std::int64_t version() const noexcept { return m_version; }

    friend bool operator==(const ChartDocumentError &a, const ChartDocumentError &b)
    {
        return a.m_code == b.m_code && a.m_version == b.m_version;
    }

private:
    ChartDocumentError(Code code, std::int64_t version);

    Code m_code;
    std::int64_t m_version;
};

} // namespace brisola
