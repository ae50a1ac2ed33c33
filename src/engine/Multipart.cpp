/*
 * Builds a multipart/form-data body as raw bytes: one text part per field in list order, then one
 * file part whose header declares audio/mpeg, then the closing delimiter. head and tail are kept
 * separate so a streaming device can place the file's bytes between them without holding those
 * bytes in memory, while body joins all three in memory.
 */
#include "engine/Multipart.h"

namespace brisola::Multipart {

namespace {
const QByteArray kCrLf = QByteArrayLiteral("\r\n");
}

QByteArray quotedName(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    // Bytes of multi-byte UTF-8 characters never equal these ASCII values, so only real quotes, CR
    // and LF change; for example a"b becomes a%22b.
    for (const char c : utf8) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

QByteArray head(const QString &boundary, const Fields &fields, const QString &fileName,
                const QString &fileField)
{
    const QByteArray dashBoundary = "--" + boundary.toUtf8();
    QByteArray out;
    for (const auto &[name, value] : fields) {
        out += dashBoundary + kCrLf;
        out += "Content-Disposition: form-data; name=\"" + quotedName(name) + "\"" + kCrLf + kCrLf;
        out += value.toUtf8() + kCrLf;
    }
    out += dashBoundary + kCrLf;
    out += "Content-Disposition: form-data; name=\"" + quotedName(fileField) + "\"; filename=\"" +
           quotedName(fileName) + "\"" + kCrLf;
    out += "Content-Type: audio/mpeg" + kCrLf + kCrLf;
    return out;
}

QByteArray tail(const QString &boundary)
{
    // The leading CR LF ends the file's data, since head already closed the file part's header
    // with a blank line.
    return kCrLf + "--" + boundary.toUtf8() + "--" + kCrLf;
}

QByteArray body(const QString &boundary, const Fields &fields, const QString &fileName,
                const QString &fileField, const QByteArray &fileData)
{
    return head(boundary, fields, fileName, fileField) + fileData + tail(boundary);
}

} // namespace brisola::Multipart
