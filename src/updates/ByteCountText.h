#pragma once

#include <QString>

#include <cstdint>

namespace brisola {

// A file size as people read it: multiples of 1000 with a unit ("999 bytes", "1 KB", "12.3 MB",
// "1.23 GB"); whole kilobytes, one decimal for megabytes, two beyond, trailing zeros dropped.
QString byteCountText(std::uint64_t bytes);

} // namespace brisola
