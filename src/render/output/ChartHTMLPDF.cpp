// qpdf 11: use its std::shared_ptr interfaces without the transition warning.
#define POINTERHOLDER_TRANSITION 4

#include "render/output/ChartHTMLPDF.h"
#include "core/AtomicFile.h"
#include "core/LogCategories.h"

#include "render/output/ChartPDFError.h"
#include "render/output/ChartPageSchemeHandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace brisola::ChartHTMLPDF {
namespace {

// The web engine prints one CSS pixel as 0.75 pt. The paper is a little larger than a sheet at
// that scale (446.46 x 631.42 pt) so no sheet is shrunk to fit or spills onto an extra page; the
// post-pass scales by 4/3 and cuts each page to exact A4 from its top-left corner.
constexpr double cssPixelInPoints = 0.75;
// The paper is given in points, a little larger than one sheet at 0.75 pt per CSS pixel, so each
// sheet fits on one printed page with room to spare, which finish() then cuts away.
constexpr double paperWidth = 452.0;
constexpr double paperHeight = 640.0;
// How long each change of loading state may take; the clock starts again with every change.
constexpr auto loadTimeout = 30s;
// A pause after loading so that the page script's pagination and layout can finish before the page
// count is asked for.
constexpr auto settleDelay = 150ms;

const QString pageCountScript =
    QStringLiteral("window.paginate ? window.paginate() : document.querySelectorAll('.page').length");

QWebEngineProfile *printingProfile()
{
    // Off the record: nothing a printed page does is kept on disk.
    static QPointer<QWebEngineProfile> profile;
    // The profile is created again if it has been destroyed, which QPointer reports as null; a
    // profile built without a storage name is off the record.
    if (!profile)
        profile = new QWebEngineProfile(QCoreApplication::instance());
    return profile;
}

// Waits for a web engine callback, or gives up after the timeout (a renderer that died never
// calls back).
template <typename T>
QCoro::Task<std::optional<T>> callbackResult(const std::function<void(std::function<void(const T &)>)> &start,
                                             std::chrono::milliseconds timeout)
{
    // The promise and the flag are shared, so the timer lambda and the engine callback keep them
    // alive after the coroutine returns.
    auto promise = std::make_shared<QPromise<std::optional<T>>>();
    auto settled = std::make_shared<bool>(false);
    QFuture<std::optional<T>> future = promise->future();
    promise->start();
    auto settle = [promise, settled](std::optional<T> value) {
        // Whichever of the timer and the callback comes first settles the promise; the second is
        // ignored, so an answer that arrives after the timeout has no effect.
        if (*settled)
            return;
        *settled = true;
        promise->addResult(std::move(value));
        promise->finish();
    };
    // The timer's context is the application, not the page, so it still fires if the page has been
    // deleted.
    QTimer::singleShot(timeout, QCoreApplication::instance(), [settle] { settle(std::nullopt); });
    start([settle](const T &value) { settle(value); });
    // Resumes with the value, or with nullopt after a timeout.
    co_return co_await future;
}

std::optional<int> wholeCount(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    const auto type = value.metaType().id();
    const bool numeric = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double ||
                         type == QMetaType::UInt || type == QMetaType::ULongLong;
    // The count must be whole and between 1 and 100000; 4.0 gives 4, while 0, 2.5 or NaN give
    // none.
    if (!numeric || !ok || !std::isfinite(number) || number != std::floor(number) || number < 1 ||
        number > 100000)
        return std::nullopt;
    return int(number);
}

std::string pdfNumber(double value)
{
    char text[64];
    // "%.6f" never writes an exponent, which PDF numbers do not allow; 4/3 is written as 1.333333.
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

} // namespace

Waits waitsFor(int pages)
{
    // Pages are clamped to 1..1000, so zero, negative or very large counts still give bounded
    // waits.
    const auto count = std::chrono::milliseconds::rep(std::clamp(pages, 1, 1000));
    // The script wait is 10 s plus 1 s per page and the print wait 60 s plus 5 s per page; 4 pages
    // give 14 s and 80 s.
    return {std::chrono::milliseconds(10s) + count * std::chrono::milliseconds(1s),
            std::chrono::milliseconds(60s) + count * std::chrono::milliseconds(5s)};
}

QByteArray finish(const QByteArray &printed, int count, const QString &title)
{
    // With no bytes printed or no page expected there is nothing to finish.
    if (count < 1 || printed.isEmpty())
        throw ChartPDFError();
    try {
        QPDF pdf;
        // Warnings are silenced; a damaged file still throws, and the catch below turns that into
        // ChartPDFError.
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("chart", printed.constData(), size_t(printed.size()));
        QPDFPageDocumentHelper document(pdf);
        std::vector<QPDFPageObjectHelper> pages = document.getAllPages();
        // Fewer pages than the script counted means sheets were lost, so nothing is produced.
        if (pages.size() < size_t(count))
            throw ChartPDFError();
        // Printed pages beyond the counted ones are removed, so a document with 5 pages and a
        // count of 4 loses its last page.
        for (size_t i = size_t(count); i < pages.size(); ++i)
            document.removePage(pages[i]);

        // 1 / 0.75 = 4/3, which turns each CSS pixel back into one point.
        const double scale = 1.0 / cssPixelInPoints;
        for (int i = 0; i < count; ++i) {
            QPDFPageObjectHelper &page = pages[size_t(i)];
            const auto box = page.getMediaBox().getArrayAsRectangle();
            // The sheet's top-left corner stays the page's top-left corner.
            const double tx = -scale * box.llx;
            // Moves the scaled top-left corner (llx, ury) to (0, pageHeight); for a media box of 0
            // 0 452 640, tx is 0 and ty is pageHeight minus 853.33, so whatever falls below the
            // new box's bottom edge is cut off.
            const double ty = pageHeight - scale * box.ury;
            const std::string matrix = "q " + pdfNumber(scale) + " 0 0 " + pdfNumber(scale) + " " +
                                       pdfNumber(tx) + " " + pdfNumber(ty) + " cm\n";
            // The matrix is put before the page's own content and a closing Q after it, which
            // wraps that content in one saved graphics state.
            page.addPageContents(QPDFObjectHandle::newStream(&pdf, matrix), true);
            page.addPageContents(QPDFObjectHandle::newStream(&pdf, "\nQ\n"), false);
            QPDFObjectHandle object = page.getObjectHandle();
            // The media box is reset to the exact page size from the origin; together with the
            // transform, this does the cut.
            object.replaceKey("/MediaBox", QPDFObjectHandle::newArray(
                                               QPDFObjectHandle::Rectangle(0, 0, pageWidth, pageHeight)));
            // The other boxes still describe the old paper and the annotations use the old
            // coordinates, so all of them are dropped.
            for (const char *key : {"/CropBox", "/TrimBox", "/BleedBox", "/ArtBox", "/Annots"})
                object.removeKey(key);
        }

        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        // Replaces any document information the engine wrote with just a title and a creator.
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title.toStdString()));
        info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString("Brisola"));
        pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
        // XMP metadata is removed so that it cannot disagree with the new information dictionary.
        pdf.getRoot().removeKey("/Metadata");

        QPDFWriter writer(pdf);
        // Written to memory, so the caller decides where and how the bytes are saved.
        writer.setOutputMemory();
        writer.write();
        const auto buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const ChartPDFError &) {
        // Rethrown as it is, so the generic handler below does not wrap it a second time.
        throw;
    } catch (const std::exception &) {
        // Every other qpdf failure is reported as the same ChartPDFError.
        throw ChartPDFError();
    }
}

QCoro::Task<void> writePage(QString html, QString title, QString path, int expectedPages)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // Starts as the expected count, so the log can name a page count even before the script
    // answers.
    int pageCount = expectedPages;
    // Whoever falls back on another PDF shows its own texts; the log keeps why.
    const auto gaveUp = [&](const char *stage) {
        qCWarning(chartPDFLog, "The chart PDF was not written: %s after %lld ms for %d pages", stage,
                  static_cast<long long>(elapsed.elapsed()), pageCount);
    };
    QWebEngineProfile *profile = printingProfile();
    // The HTML is served through the profile's scheme handler under a URL that the cleanup below
    // withdraws again.
    const QPointer<ChartPageSchemeHandler> pages = ChartPageSchemeHandler::forProfile(profile);
    const QUrl url = pages->publish(html.toUtf8());
    QPointer<QWebEnginePage> page = new QWebEnginePage(profile);
    // Runs on every exit, thrown errors included: it withdraws the published page and schedules
    // the web page for deletion, and the QPointers skip objects that are already gone.
    const auto cleanup = qScopeGuard([&] {
        if (pages)
            pages->withdraw(url);
        if (page)
            page->deleteLater();
    });
    QWebEngineSettings *settings = page->settings();
    // Backgrounds are printed so that the coloured areas of the sheet appear; the other settings
    // stop the page from opening windows, reaching other URLs or files, or running plugins.
    settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);

    page->load(url);
    std::optional<QWebEngineLoadingInfo> loaded;
    // Loading-state changes are awaited until one is not LoadStarted; each wait has its own
    // timeout, and nullopt means the signal never came.
    do {
        loaded = co_await qCoro(page.data(), &QWebEnginePage::loadingChanged, loadTimeout);
    } while (loaded && page && loaded->status() == QWebEngineLoadingInfo::LoadStartedStatus);
    // A deleted page and a timed-out wait both end the print as a load error.
    if (!page || !loaded)
        throw ChartPageLoadError(QStringLiteral("The chart page did not finish loading."));
    // Any final status other than success, such as a failed or stopped load, is reported with the
    // engine's error text.
    if (loaded->status() != QWebEngineLoadingInfo::LoadSucceededStatus)
        throw ChartPageLoadError(QStringLiteral("The chart page could not be loaded: ") +
                                 loaded->errorString());

    // The page script paginates at load; let the layout settle before asking for the count.
    co_await QCoro::sleepFor(settleDelay);
    // The sleep lets the event loop run, and the page may be deleted during it.
    if (!page)
        throw ChartPageLoadError(QStringLiteral("The chart page went away while printing."));

    // Each wait runs from the end of the step before it, so a slow step does not eat the next one's time.
    const std::optional<QVariant> result = co_await callbackResult<QVariant>(
        [&page](std::function<void(const QVariant &)> done) { page->runJavaScript(pageCountScript, done); },
        waitsFor(expectedPages).script);
    // A missing answer, or one that is not a whole count in range, leaves count empty.
    const std::optional<int> count = result ? wholeCount(*result) : std::nullopt;
    if (!count || !page) {
        gaveUp(result ? "the page script gave no page count" : "the page script did not answer in time");
        throw ChartPDFError();
    }
    // From here on, the script's count, not the layout's, sets the print wait and the number of
    // pages kept.
    pageCount = *count;

    // Portrait paper of the exact point size with no margins, so the engine adds no margins of its
    // own.
    const QPageLayout paper(
        QPageSize(QSizeF(paperWidth, paperHeight), QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF());
    const std::optional<QByteArray> printed = co_await callbackResult<QByteArray>(
        [&page, &paper](std::function<void(const QByteArray &)> done) { page->printToPdf(done, paper); },
        waitsFor(pageCount).print);
    // The engine reports a failed print with an empty byte array, which is handled the same way as
    // a timeout.
    if (!printed || printed->isEmpty()) {
        gaveUp(printed ? "the print was empty" : "the print did not end in time");
        throw ChartPDFError();
    }

    // finish keeps exactly count pages and may itself throw ChartPDFError.
    const QByteArray document = finish(*printed, *count, title);
    // The file is only ever replaced as a whole; a non-empty result from writeFileAtomically is
    // taken as failure.
    if (!writeFileAtomically(path, document).isEmpty())
        throw ChartPDFError();
}

QCoro::Task<void> write(ChartA4Layout layout, QString path, ChartHTMLRenderer::SectionTitles sections)
{
    // Sheet mode, not editable, for the printed chart.
    const QString html = ChartHTMLRenderer::page(layout, false, sections);
    // The layout's sheet count only sets the expected timing; the page script's count decides
    // which pages are kept.
    co_await writePage(html, layout.heading.title, path, static_cast<int>(layout.pages.size()));
}

} // namespace brisola::ChartHTMLPDF
