#pragma once

#include "core/Error.h"

#include <QString>

#include <cstddef>

namespace brisola {

// A song whose sources would make a chart beyond what one chart may hold; nothing is built from
// it and nothing is written.
class ChartSizeError : public Error {
public:
    enum class Part { bars, beats, chordsInBar, file };

    ChartSizeError(Part part, std::size_t count, std::size_t limit);
    // A source file larger than its readers accept.
    ChartSizeError(const QString &fileName, qint64 limit);

    Part part() const noexcept { return m_part; }

    // Throws when `count` is over `limit`.
    static void check(Part part, std::size_t count, std::size_t limit);

private:
    Part m_part;
};

} // namespace brisola
