// The PDF page helper: renders pages and reads note glyphs for the application, in a process of
// its own whose address space is limited (first argument, bytes), so a hostile file costs this
// process, never the application. Exits when its input closes or its parent dies.
#include "reader/PDFPageHelperProtocol.h"
#include "reader/PDFScoreLayout.h"

#include <poppler-qt6.h>

#include <QImage>
#include <QString>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace brisola;
namespace protocol = PDFPageHelperProtocol;

namespace {

bool readExactly(void *data, std::size_t size)
{
    return std::fread(data, 1, size, stdin) == size;
}

template <typename T> bool readValue(T &value)
{
    return readExactly(&value, sizeof value);
}

bool readText(std::string &text)
{
    std::uint32_t length = 0;
    if (!readValue(length) || length > protocol::maxText)
        return false;
    text.resize(length);
    return length == 0 || readExactly(text.data(), length);
}

void writeHeader(std::int32_t status, std::int32_t a, std::int32_t b)
{
    const std::int32_t header[] = {status, a, b};
    std::fwrite(header, sizeof header, 1, stdout);
}

struct OpenDocument {
    std::string key;
    std::unique_ptr<Poppler::Document> document;
};

// The page, or a status saying why there is none.
protocol::Status pageOf(OpenDocument &open, const std::string &key, const std::string &path, int index,
                        std::unique_ptr<Poppler::Page> &page)
{
    if (open.key != key || !open.document) {
        open.document = Poppler::Document::load(QString::fromUtf8(path));
        open.key = key;
        if (open.document) {
            open.document->setRenderHint(Poppler::Document::Antialiasing);
            open.document->setRenderHint(Poppler::Document::TextAntialiasing);
        }
    }
    if (!open.document)
        return protocol::unreadable;
    // A locked document has no pages to ask for.
    if (open.document->isLocked())
        return protocol::locked;
    if (index < 0 || index >= open.document->numPages())
        return protocol::noPage;
    page = open.document->page(index);
    return page ? protocol::ok : protocol::noPage;
}

void render(OpenDocument &open, const std::string &key, const std::string &path, int index, double scale,
            std::int64_t maxPixels)
{
    std::unique_ptr<Poppler::Page> page;
    const protocol::Status status = pageOf(open, key, path, index, page);
    if (status != protocol::ok) {
        writeHeader(status, 0, 0);
        return;
    }
    // The caller's scale, lowered to keep the image within the pixel budget.
    const QSizeF points = page->pageSizeF();
    const double area = points.width() * points.height() * scale * scale;
    if (!(scale > 0) || !std::isfinite(area) || points.isEmpty()) {
        writeHeader(protocol::failed, 0, 0);
        return;
    }
    if (area > static_cast<double>(maxPixels))
        scale *= std::sqrt(static_cast<double>(maxPixels) / area) * 0.999;
    QImage image = page->renderToImage(72.0 * scale, 72.0 * scale);
    if (image.isNull()) {
        writeHeader(protocol::failed, 0, 0);
        return;
    }
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    writeHeader(protocol::ok, image.width(), image.height());
    const auto rowBytes = static_cast<std::size_t>(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        std::fwrite(image.constScanLine(y), rowBytes, 1, stdout);
}

void notes(OpenDocument &open, const std::string &key, const std::string &path, int index)
{
    std::unique_ptr<Poppler::Page> page;
    const protocol::Status status = pageOf(open, key, path, index, page);
    if (status != protocol::ok) {
        writeHeader(status, 0, 0);
        return;
    }
    std::vector<double> boxes;
    for (const std::unique_ptr<Poppler::TextBox> &box : page->textList()) {
        const QString text = box->text();
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!PDFScoreLayout::isNoteOrRest(text[i].unicode()))
                continue;
            const QRectF r = box->charBoundingBox(static_cast<int>(i));
            boxes.insert(boxes.end(), {r.x(), r.y(), r.width(), r.height()});
            if (boxes.size() / 4 >= static_cast<std::size_t>(protocol::maxNotes))
                break;
        }
    }
    writeHeader(protocol::ok, static_cast<std::int32_t>(boxes.size() / 4), 0);
    if (!boxes.empty())
        std::fwrite(boxes.data(), sizeof(double), boxes.size(), stdout);
}

} // namespace

int main(int argc, char **argv)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (argc > 1) {
        const rlim_t bytes = std::strtoull(argv[1], nullptr, 10);
        if (bytes > 0) {
            const rlimit space{bytes, bytes};
            setrlimit(RLIMIT_AS, &space);
        }
    }
    OpenDocument open;
    for (;;) {
        std::uint32_t kind = 0;
        std::string key;
        std::string path;
        std::int32_t page = 0;
        double scale = 0;
        std::int64_t maxPixels = 0;
        if (!readValue(kind) || !readText(key) || !readText(path) || !readValue(page) || !readValue(scale) ||
            !readValue(maxPixels))
            return 0;
        if (kind == protocol::render)
            render(open, key, path, page, scale, maxPixels);
        else if (kind == protocol::notes)
            notes(open, key, path, page);
        else
            writeHeader(protocol::failed, 0, 0);
        std::fflush(stdout);
    }
}
