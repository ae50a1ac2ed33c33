#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace brisola {

class ChartDocumentError : public std::runtime_error {
public:
    enum class Code { unsupportedVersion };

    static ChartDocumentError unsupportedVersion(std::int64_t version);

    Code code() const noexcept { return m_code; }
    std::int64_t version() const noexcept { return m_version; }
    QString description() const { return QString::fromUtf8(what()); }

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
