#pragma once

#include <cstdint>

namespace brisola {

// The wire form between the application and its PDF page helper, one request at a time over the
// helper's standard input and output, in the machine's own byte order.
//   request:  u32 kind, u32 key length, key bytes, u32 path length, path bytes (UTF-8), i32 page,
//             f64 pixels a point, i64 most pixels, i32 most pages, then four u64 page limits
//             (content bytes, operators, segments, save depth); a region request adds four i32:
//             x, y, width, height in pixels of the page drawn at the scale
//   response: i32 status, i32 a, i32 b, then the payload:
//     render, region: a x b pixels of premultiplied ARGB32, rows packed (a = width, b = height);
//     pages:   a pages of five f64 (x, y, width, height of the box in user space, rotation) (b = 0);
//     systems: a f64 values, b = decoded content bytes of the page; per system: bottom, top, left,
//              barline count n, note count m, then n barlines and m note positions.
namespace PDFPageHelperProtocol {

enum Kind : std::uint32_t { render = 1, pages = 2, systems = 3, region = 4 };
enum Status : std::int32_t { ok = 0, locked = 1, unreadable = 2, noPage = 3, failed = 4 };

// Longest key or path the helper accepts, and most values a page's systems are sent in.
inline constexpr std::uint32_t maxText = 64 * 1024;
inline constexpr std::int32_t maxSystemValues = 4'000'000;
// Most pixels a side of a page drawn for a region may have: its coordinates stay well inside the
// renderer's integers.
inline constexpr double maxRegionPageSide = 1 << 24;

} // namespace PDFPageHelperProtocol
} // namespace brisola
