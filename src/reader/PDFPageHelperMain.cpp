// The PDF page helper: reads PDF files for the application (pages and their geometry, staff
// systems, rendered pages) in a process of its own whose address space is limited (first argument,
// bytes), so what a hostile file costs falls on this process, never the application. Exits when
// its input closes or its parent dies.
#include "reader/PDFPageHelperProtocol.h"
#include "reader/PDFScoreFile.h"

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
#include <utility>
#include <vector>

using namespace brisola;
namespace protocol = PDFPageHelperProtocol;

namespace {

// Reads all `size` bytes from standard input; a short read (end of input or error) gives false,
// which ends the request loop in main.
bool readExactly(void *data, std::size_t size)
{
    return std::fread(data, 1, size, stdin) == size;
}

// Raw bytes in the machine's own order, matching how the application appends each field.
template <typename T> bool readValue(T &value)
{
    return readExactly(&value, sizeof value);
}

bool readText(std::string &text)
{
    std::uint32_t length = 0;
    // A length above protocol::maxText is refused before any memory is sized for it, so a bad
    // length cannot make the helper allocate up to 4 GiB.
    if (!readValue(length) || length > protocol::maxText)
        return false;
    text.resize(length);
    return length == 0 || readExactly(text.data(), length);
}

// Each response starts with these three i32s: the status and two values whose meaning depends on
// the request kind. They stay buffered in stdout until main flushes.
void writeHeader(std::int32_t status, std::int32_t a, std::int32_t b)
{
    const std::int32_t header[] = {status, a, b};
    std::fwrite(header, sizeof header, 1, stdout);
}

// One request as the application sends it; read() takes the fields in wire order, which must match
// the sender's order exactly.
struct Request {
    std::uint32_t kind = 0;
    std::string key;
    std::string path;
    std::int32_t page = 0;
    double scale = 0;
    std::int64_t maxPixels = 0;
    std::int32_t maxPages = 0;
    PDFReadLimits limits;
    std::int32_t region[4] = {}; // x, y, width, height

    bool read()
    {
        // The four page limits travel as u64 and are copied into limits only after every field has
        // been read.
        std::uint64_t content = 0, operators = 0, segments = 0, saves = 0;
        if (!readValue(kind) || !readText(key) || !readText(path) || !readValue(page) || !readValue(scale) ||
            !readValue(maxPixels) || !readValue(maxPages) || !readValue(content) || !readValue(operators) ||
            !readValue(segments) || !readValue(saves))
            return false;
        // Only region requests carry the four i32 region fields; reading them for another kind
        // would eat the start of the next request.
        if (kind == protocol::region && !readValue(region))
            return false;
        limits.maxPageContentBytes = content;
        limits.maxOperators = operators;
        limits.maxSegments = segments;
        limits.maxSaveDepth = saves;
        return true;
    }
};

// The file of the last request, opened by each library when first needed; a new key (another
// file or version) opens it again.
struct OpenDocument {
    std::string key;
    // Keeps a failed Poppler load from being retried on every request for the same key; document
    // then stays null.
    bool popplerTried = false;
    std::unique_ptr<Poppler::Document> document;
    // The page cap the structure was opened with; -1 until one is opened.
    int structureMaxPages = -1;
    std::unique_ptr<PDFScoreFile> structure;

    // The same key keeps both opened objects. Another key resets the whole struct, dropping both
    // libraries' documents, before the new key is recorded.
    void use(const std::string &requestKey)
    {
        if (requestKey == key)
            return;
        *this = OpenDocument{};
        key = requestKey;
    }
    // Loads at most once per key; after a failed load, null is returned again without reloading.
    Poppler::Document *poppler(const std::string &path)
    {
        if (!popplerTried) {
            popplerTried = true;
            document = Poppler::Document::load(QString::fromUtf8(path));
            if (document) {
                document->setRenderHint(Poppler::Document::Antialiasing);
                document->setRenderHint(Poppler::Document::TextAntialiasing);
            }
        }
        return document.get();
    }
    // Reopens the structure when the page cap changes, since PDFScoreFile is built with it.
    // reset() runs first so the old file's memory is freed before the new one is built under the
    // address-space limit.
    PDFScoreFile &file(const std::string &path, int maxPages)
    {
        if (!structure || structureMaxPages != maxPages) {
            structure.reset();
            structure = std::make_unique<PDFScoreFile>(QString::fromUtf8(path), maxPages);
            structureMaxPages = maxPages;
        }
        return *structure;
    }
};

// tooLarge has no wire status of its own and is sent as failed; every status not listed here is
// sent as unreadable.
protocol::Status statusOf(PDFScoreFile::Status status)
{
    switch (status) {
    case PDFScoreFile::Status::ok:
        return protocol::ok;
    case PDFScoreFile::Status::locked:
        return protocol::locked;
    case PDFScoreFile::Status::tooLarge:
        return protocol::failed;
    default:
        return protocol::unreadable;
    }
}

// The page, or a status saying why there is none.
protocol::Status popplerPage(OpenDocument &open, const std::string &path, int index,
                             std::unique_ptr<Poppler::Page> &page)
{
    Poppler::Document *document = open.poppler(path);
    if (!document)
        return protocol::unreadable;
    // A locked document has no pages to ask for.
    if (document->isLocked())
        return protocol::locked;
    // An index outside the page count is answered with noPage rather than passed to Poppler.
    if (index < 0 || index >= document->numPages())
        return protocol::noPage;
    page = document->page(index);
    return page ? protocol::ok : protocol::noPage;
}

// Converts to premultiplied ARGB32, then writes each row as exactly width times 4 bytes, so the
// rows arrive packed whatever the image's line stride.
void writeImage(QImage image)
{
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    writeHeader(protocol::ok, image.width(), image.height());
    const auto rowBytes = static_cast<std::size_t>(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        std::fwrite(image.constScanLine(y), rowBytes, 1, stdout);
}

// A whole page. If no page can be had, the header alone carries the status and no pixels follow.
void render(OpenDocument &open, const Request &request)
{
    std::unique_ptr<Poppler::Page> page;
    const protocol::Status status = popplerPage(open, request.path, request.page, page);
    if (status != protocol::ok) {
        writeHeader(status, 0, 0);
        return;
    }
    // The caller's scale, lowered to keep the image within the pixel budget.
    double scale = request.scale;
    const QSizeF points = page->pageSizeF();
    // The pixel area at the requested scale. The check below turns away a zero, negative or NaN
    // scale, an infinite area and an empty page.
    const double area = points.width() * points.height() * scale * scale;
    if (!(scale > 0) || !std::isfinite(area) || points.isEmpty()) {
        writeHeader(protocol::failed, 0, 0);
        return;
    }
    // Multiplying the scale by the square root of the area ratio multiplies the area by that
    // ratio, and 0.999 leaves room for rounding. E.g. a 612 by 792 page at scale 10 is about 48.5
    // million pixels; with a 16 million budget the scale becomes 10 × 0.5745 × 0.999 ≈ 5.74.
    if (area > static_cast<double>(request.maxPixels))
        scale *= std::sqrt(static_cast<double>(request.maxPixels) / area) * 0.999;
    // Poppler takes dots per inch, and an inch is 72 points, so `scale` pixels a point is 72 ×
    // scale DPI.
    QImage image = page->renderToImage(72.0 * scale, 72.0 * scale);
    if (image.isNull()) {
        writeHeader(protocol::failed, 0, 0);
        return;
    }
    writeImage(std::move(image));
}

// A part of the page at the caller's scale, which is not lowered: only the part is drawn.
void renderRegion(OpenDocument &open, const Request &request)
{
    std::unique_ptr<Poppler::Page> page;
    const protocol::Status status = popplerPage(open, request.path, request.page, page);
    if (status != protocol::ok) {
        writeHeader(status, 0, 0);
        return;
    }
    // The scale is kept as asked; the cost is bounded instead by the region's own pixel count
    // against maxPixels.
    const double scale = request.scale;
    const QSizeF points = page->pageSizeF();
    const double width = points.width() * scale;
    const double height = points.height() * scale;
    const auto [x, y, w, h] = request.region;
    // The whole page at this scale must be at most maxRegionPageSide pixels a side. The test x >
    // max - w stands for x + w > max, written so the sum cannot overflow an int.
    const bool pageFits = scale > 0 && std::isfinite(width) && std::isfinite(height) && !points.isEmpty() &&
                          width <= protocol::maxRegionPageSide && height <= protocol::maxRegionPageSide;
    // A region past the page's edge (its size read another way) is drawn as paper.
    if (!pageFits || x < 0 || y < 0 || w <= 0 || h <= 0 || x > protocol::maxRegionPageSide - w ||
        y > protocol::maxRegionPageSide - h || static_cast<std::int64_t>(w) * h > request.maxPixels) {
        writeHeader(protocol::failed, 0, 0);
        return;
    }
    QImage image = page->renderToImage(72.0 * scale, 72.0 * scale, x, y, w, h);
    // An image of another size than asked is refused, so the application never reads more or fewer
    // rows than it expects.
    if (image.isNull() || image.width() != w || image.height() != h) {
        writeHeader(protocol::failed, 0, 0);
        return;
    }
    writeImage(std::move(image));
}

// Sends each page's box and rotation as five doubles, in page order, after a header whose a is the
// page count.
void pages(OpenDocument &open, const Request &request)
{
    PDFScoreFile &file = open.file(request.path, request.maxPages);
    if (file.status() != PDFScoreFile::Status::ok) {
        writeHeader(statusOf(file.status()), 0, 0);
        return;
    }
    std::vector<double> values;
    for (const PDFPageGeometry &page : file.geometries())
        values.insert(values.end(), {page.box.x(), page.box.y(), page.box.width(), page.box.height(),
                                     static_cast<double>(page.rotation)});
    writeHeader(protocol::ok, file.pageCount(), 0);
    // Zero pages send the header alone.
    if (!values.empty())
        std::fwrite(values.data(), sizeof(double), values.size(), stdout);
}

// Note glyph boxes come from Poppler's page; they are handed to the structure reader as a
// callback, which decides when and for which page index to call it.
std::vector<QRectF> noteGlyphs(OpenDocument &open, const std::string &path, int index)
{
    std::unique_ptr<Poppler::Page> page;
    if (popplerPage(open, path, index, page) != protocol::ok)
        return {};
    return PDFScoreFile::noteGlyphs(*page);
}

void systems(OpenDocument &open, const Request &request)
{
    PDFScoreFile &file = open.file(request.path, request.maxPages);
    if (file.status() != PDFScoreFile::Status::ok) {
        writeHeader(statusOf(file.status()), 0, 0);
        return;
    }
    // The page index is checked against the structure's own count before pageSystems is asked.
    if (request.page < 0 || request.page >= file.pageCount()) {
        writeHeader(protocol::noPage, 0, 0);
        return;
    }
    // Filled by pageSystems with the page's decoded content byte count, sent back as b.
    std::size_t bytes = 0;
    const std::vector<PDFStaffSystem> found = file.pageSystems(
        request.page, request.limits, [&](int index) { return noteGlyphs(open, request.path, index); },
        &bytes);
    std::vector<double> values;
    for (const PDFStaffSystem &system : found) {
        values.insert(values.end(),
                      {system.bottom, system.top, system.left, static_cast<double>(system.barlines.size()),
                       static_cast<double>(system.noteXs.size())});
        values.insert(values.end(), system.barlines.begin(), system.barlines.end());
        values.insert(values.end(), system.noteXs.begin(), system.noteXs.end());
        // Checked after each system, so an answer too large is refused before anything is sent;
        // the header goes out only once the whole payload is built, as its count must come first.
        if (values.size() > static_cast<std::size_t>(protocol::maxSystemValues)) {
            writeHeader(protocol::failed, 0, 0);
            return;
        }
    }
    writeHeader(protocol::ok, static_cast<std::int32_t>(values.size()),
                static_cast<std::int32_t>(std::min<std::size_t>(bytes, INT32_MAX)));
    if (!values.empty())
        std::fwrite(values.data(), sizeof(double), values.size(), stdout);
}

} // namespace

// Sets itself up (dies with its parent, no core files, an optional address-space cap), then serves
// one request at a time until its input closes.
int main(int argc, char **argv)
{
    // SIGKILL on the parent's death, so the helper does not outlive the application.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit noCore{0, 0};
    // No core files: a crash while reading a hostile file leaves nothing on disk.
    setrlimit(RLIMIT_CORE, &noCore);
    if (argc > 1) {
        // The cap comes from the first argument; 0 or an unparsable value (strtoull gives 0)
        // leaves the address space uncapped.
        const rlim_t bytes = std::strtoull(argv[1], nullptr, 10);
        if (bytes > 0) {
            const rlimit space{bytes, bytes};
            setrlimit(RLIMIT_AS, &space);
        }
    }
    OpenDocument open;
    for (;;) {
        Request request;
        if (!request.read())
            return 0;
        // Switches to the request's document, if the key changed, before serving it.
        open.use(request.key);
        try {
            // An unknown kind is answered with failed; the request has still been read whole, so
            // the stream stays in step for the next one.
            if (request.kind == protocol::render)
                render(open, request);
            else if (request.kind == protocol::region)
                renderRegion(open, request);
            else if (request.kind == protocol::pages)
                pages(open, request);
            else if (request.kind == protocol::systems)
                systems(open, request);
            else
                writeHeader(protocol::failed, 0, 0);
        } catch (...) {
            // Out of memory under the limit: the application starts a fresh helper. Nothing
            // half written is flushed.
            std::_Exit(1);
        }
        // Pushes out what remains of this answer, so the application is not left waiting on
        // buffered bytes.
        std::fflush(stdout);
    }
}
