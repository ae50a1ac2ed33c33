#pragma once

#include <cstdint>

namespace brisola {

// The wire form between the application and its PDF page helper, one request at a time over the
// helper's standard input and output, in the machine's own byte order.
//   request:  u32 kind, u32 key length, key bytes, u32 path length, path bytes (UTF-8), i32 page,
//             f64 pixels a point, i64 most pixels
//   response: i32 status, i32 a, i32 b, then the payload:
//     render: a x b pixels of premultiplied ARGB32, rows packed (a = width, b = height);
//     notes:  a boxes of four f64 (x, y, width, height) in displayed-page points (b = 0).
namespace PDFPageHelperProtocol {

enum Kind : std::uint32_t { render = 1, notes = 2 };
enum Status : std::int32_t { ok = 0, locked = 1, unreadable = 2, noPage = 3, failed = 4 };

// Longest key or path the helper accepts, and most note boxes it answers with.
inline constexpr std::uint32_t maxText = 64 * 1024;
inline constexpr std::int32_t maxNotes = 1'000'000;

} // namespace PDFPageHelperProtocol
} // namespace brisola
