#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zlib.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace brisola::test {

namespace detail {

// Raw deflate of `data`, ended with a full flush: independent of what comes before or after it.
inline std::string deflatedBlock(const std::string &data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FULL_FLUSH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

} // namespace detail

// A one-page PDF whose catalog, page tree and page live in a compressed object stream that
// inflates to about `inflatedMegabytes` MB (zeros after the objects): a reader that inflates the
// stream whole to find the catalog spends that much, from a file of about a thousandth of it.
inline bool writeObjectStreamBomb(const QString &path, int inflatedMegabytes)
{
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R /Resources << >> >>",
    };
    std::string offsets, body;
    for (int i = 0; i < 3; ++i) {
        offsets += std::to_string(i + 1) + " " + std::to_string(body.size()) + " ";
        body += objects[i] + "\n";
    }
    const std::string head = offsets + body;
    const std::string zeros(1 << 20, '\0');
    const std::string zeroBlock = detail::deflatedBlock(zeros);
    // zlib header, the objects, the zeros block after block, an empty final block, the checksum.
    std::string stream = "\x78\xda" + detail::deflatedBlock(head);
    uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(head.data()),
                          static_cast<uInt>(head.size()));
    const uLong zerosAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(zeros.data()),
                                     static_cast<uInt>(zeros.size()));
    for (int i = 0; i < inflatedMegabytes; ++i) {
        stream += zeroBlock;
        adler = adler32_combine(adler, zerosAdler, static_cast<z_off_t>(zeros.size()));
    }
    stream += std::string("\x03\x00", 2);
    for (int shift = 24; shift >= 0; shift -= 8)
        stream += static_cast<char>((adler >> shift) & 0xff);

    std::string out = "%PDF-1.5\n";
    std::vector<std::size_t> at(7, 0);
    const std::string content = "0 0 m 100 100 l S";
    at[4] = out.size();
    out += "4 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream\nendobj\n";
    at[5] = out.size();
    out += "5 0 obj\n<< /Type /ObjStm /N 3 /First " + std::to_string(offsets.size()) +
           " /Filter /FlateDecode /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
           "\nendstream\nendobj\n";
    // The cross-reference stream: one free entry, three objects in stream 5, then 4, 5 and itself.
    at[6] = out.size();
    std::string entries;
    const auto entry = [&](int type, std::size_t field, int index) {
        entries += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            entries += static_cast<char>((field >> shift) & 0xff);
        entries += static_cast<char>((index >> 8) & 0xff);
        entries += static_cast<char>(index & 0xff);
    };
    entry(0, 0, 0xffff);
    for (int i = 0; i < 3; ++i)
        entry(2, 5, i);
    for (int object = 4; object <= 6; ++object)
        entry(1, at[static_cast<std::size_t>(object)], 0);
    out += "6 0 obj\n<< /Type /XRef /Size 7 /W [1 4 2] /Root 1 0 R /Length " +
           std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream\nendobj\nstartxref\n" +
           std::to_string(at[6]) + "\n%%EOF\n";
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(out.data(), static_cast<qint64>(out.size())) == static_cast<qint64>(out.size());
}

} // namespace brisola::test
