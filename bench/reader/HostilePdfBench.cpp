// What each hostile PDF costs the reader, before and after its bounds. Each file is made here,
// small. "Before" runs the unbounded paths (whole-document reading and staff detection on the
// calling thread, poppler rendering in process at the fitted scale) in a child process held at
// 2 GiB and 30 s; "after" opens the file in the page view of an offscreen window and measures the
// longest main-thread stall (target at most 50 ms), the application's peak memory and its page
// helpers' peak memory (bounded by their address-space limit). A quick run makes each kind of file
// small enough for both to finish at once.
#include "BenchQuick.h"

#include "reader/PDFPageGeometry.h"
#include "reader/PDFPageRenderer.h"
#include "reader/PDFScoreFile.h"
#include "reader/PDFScoreLayout.h"
#include "reader/ScorePageView.h"

#include "ChildProcesses.h"
#include "CrowdedStavesFixture.h"
#include "ObjectStreamFixture.h"
#include "ProcessMemory.h"

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brisola;

namespace {

constexpr rlim_t beforeMemory = rlim_t{2} << 30;
constexpr int beforeSeconds = 30;

void writePages(const QString &path, const std::vector<std::pair<std::string, std::string>> &pages,
                bool locked = false)
{
    QPDF pdf;
    pdf.emptyPDF();
    for (const auto &[mediaBox, content] : pages) {
        QPDFObjectHandle dict =
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox " + mediaBox + " /Resources << >> >>");
        dict.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dict)), false);
    }
    QPDFWriter writer(pdf, QFile::encodeName(path).constData());
    writer.setCompressStreams(true);
    if (locked)
        writer.setR6EncryptionParameters("secret", "owner", true, true, true, true, true, true, qpdf_r3p_full,
                                         true);
    writer.write();
}

std::string repeated(const std::string &token, std::size_t count)
{
    std::string out;
    out.reserve(token.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += token;
    return out;
}

// Many pages sharing one content stream, written by hand: qpdf would take minutes to add them.
void writeManyPages(const QString &path, int count)
{
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string &body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    kids.reserve(static_cast<std::size_t>(count) * 12);
    for (int i = 0; i < count; ++i)
        kids += std::to_string(i + 4) + " 0 R ";
    object("<< /Type /Pages /Count " + std::to_string(count) + " /Kids [" + kids + "] >>");
    const std::string content = "0 0 m 100 100 l S";
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    for (int i = 0; i < count; ++i)
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R /Resources << >> >>");
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t offset : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(out.data(), static_cast<qint64>(out.size()));
}

struct Hostile {
    const char *name;
    QString path;
};

std::vector<Hostile> makeFiles(const QTemporaryDir &dir)
{
    const auto count = [](std::size_t full) { return bench::sized<std::size_t>(full, 100); };
    const std::string letter = "[0 0 595 842]";
    std::vector<Hostile> files;
    auto add = [&](const char *name, const char *file, const std::function<void(const QString &)> &make) {
        const QString path = dir.filePath(QString::fromLatin1(file));
        make(path);
        files.push_back({name, path});
    };
    add("a million nested q", "nested.pdf", [&](const QString &p) {
        writePages(p, {{letter, repeated("q ", count(1'000'000)) + "0 0 m 100 100 l S " +
                                    repeated("Q ", count(1'000'000))}});
    });
    // A quick run's page is still past the pixel budget at the fitted width (1416 x 47,200 pixels).
    add("72 x 14400 pt page", "tall.pdf", [&](const QString &p) {
        const std::string height = bench::quick() ? "2400" : "14400";
        writePages(p, {{"[0 0 72 " + height + "]", "0 0 m 72 " + height + " l S"}});
    });
    add("20 M path operators", "operators20m.pdf", [&](const QString &p) {
        writePages(p, {{letter, repeated("0 0 m 1 1 l S\n", count(20'000'000 / 3))}});
    });
    add("one path of 10 M segments", "segments.pdf", [&](const QString &p) {
        writePages(p, {{letter, "0.5 w 0 0 m " + repeated("1 1 l ", count(10'000'000)) + "S"}});
    });
    add("a million operators", "operators1m.pdf", [&](const QString &p) {
        writePages(p, {{letter, repeated("0 0 m 1 1 l S\n", count(1'000'000 / 3))}});
    });
    add("100,000 pages", "pages.pdf",
        [&](const QString &p) { writeManyPages(p, static_cast<int>(count(100'000))); });
    add("catalog in an object stream inflating to 1.5 GB", "objstm.pdf",
        [&](const QString &p) { test::writeObjectStreamBomb(p, bench::sized(1536, 8)); });
    add("20 pages of 400 overlapping systems and 9,900 notes", "crowded20.pdf",
        [&](const QString &p) { test::writeCrowdedStaves(p, bench::sized(20, 2)); });
    add("60 pages of 400 overlapping systems and 9,900 notes", "crowded60.pdf",
        [&](const QString &p) { test::writeCrowdedStaves(p, bench::sized(60, 3)); });
    add("locked with a password", "locked.pdf", [&](const QString &p) {
        writePages(p, {{letter, "0 0 m 100 100 l S"}}, true);
    });
    return files;
}

double peakMegabytes(const rusage &usage)
{
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The unbounded paths: every page's geometry and the staves on the calling thread, then the first
// page rendered in process at the scale that fits a 1416-pixel width.
void beforeChild(const QString &path)
{
    const rlimit memory{beforeMemory, beforeMemory};
    setrlimit(RLIMIT_AS, &memory);
    alarm(beforeSeconds);
    PDFReadLimits unbounded;
    unbounded.maxPages = std::numeric_limits<int>::max();
    unbounded.maxPageContentBytes = unbounded.maxDocumentContentBytes =
        std::numeric_limits<std::size_t>::max();
    unbounded.maxOperators = unbounded.maxSegments = unbounded.maxSaveDepth =
        std::numeric_limits<std::size_t>::max();
    QElapsedTimer clock;
    clock.start();
    const std::vector<PDFPageGeometry> pages = PDFScoreFile::pages(path, unbounded.maxPages);
    PDFScoreFile::systems(path, unbounded);
    const double mainThread = static_cast<double>(clock.elapsed()) / 1000;
    std::printf("  main thread %.2f s", mainThread);
    std::fflush(stdout);
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (document && !document->isLocked() && document->numPages() > 0 && !pages.empty()) {
        const double scale = std::min(1416.0 / pages.front().displayedSize().width(), 20.0);
        std::unique_ptr<Poppler::Page> page = document->page(0);
        const QImage image = page ? page->renderToImage(72 * scale, 72 * scale) : QImage();
        std::printf(", render %dx%d", image.width(), image.height());
        std::fflush(stdout);
    }
    std::_Exit(0);
}

// Whether the unbounded paths finished (a full run expects some files to be stopped).
bool before(const Hostile &file)
{
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0)
        beforeChild(file.path);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000;
    const char *ending = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? "stopped at 30 s"
                         : WIFSIGNALED(status)                              ? "killed (memory limit or crash)"
                         : WEXITSTATUS(status) != 0                         ? "failed (memory limit)"
                                                                            : "finished";
    std::printf("\n  before: %.2f s, peak %.0f MB, %s (held at 2048 MB, 30 s)\n", seconds,
                peakMegabytes(usage), ending);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A field of /proc/self/status (VmRSS, VmHWM) in megabytes.
double statusMegabytes(const QByteArray &field)
{
    return static_cast<double>(brisola::test::statusBytes(field)) / (1024 * 1024);
}

// The calling thread's processor time in seconds.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The measures checked on an allocation of known size: 256 MB written, held, then freed.
void checkMeasures()
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const double start = statusMegabytes("VmRSS");
        auto block = std::make_unique<char[]>(std::size_t{256} << 20);
        std::fill_n(block.get(), std::size_t{256} << 20, char{1});
        const double held = statusMegabytes("VmRSS") - start;
        block.reset();
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        std::printf("measuring check, 256 MB written and freed: peak +%.0f MB (VmHWM), +%.0f MB (ru_maxrss), "
                    "kept while held +%.0f MB, after freeing +%.0f MB\n",
                    statusMegabytes("VmHWM") - start, peakMegabytes(self) - start, held,
                    statusMegabytes("VmRSS") - start);
        // The thread's processor time: none while it sleeps, at most the wall time while it spins.
        double busy = threadSeconds();
        usleep(300'000);
        const double asleep = threadSeconds() - busy;
        busy = threadSeconds();
        QElapsedTimer spin;
        spin.start();
        while (spin.elapsed() < 300) {
        }
        std::printf(
            "measuring check, main thread busy: %.3f s over 0.3 s asleep, %.3f s over 0.3 s spinning\n",
            asleep, threadSeconds() - busy);
        std::fflush(stdout);
        std::_Exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

double helpersPeakMegabytes()
{
    double peak = 0;
    for (const QString &folder : childProcessFolders()) {
        QFile status(folder + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peak = std::max(peak, line.mid(6).trimmed().split(' ').front().toDouble() / 1024);
    }
    return peak;
}

void afterChild(int argc, char **argv, const QString &path)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.resize(1440, 900);
    auto *view = new ScorePageView(window.contentItem());
    view->setSize(QSizeF(1440, 900));
    window.show();
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    QCoreApplication::processEvents();
    const double opening = statusMegabytes("VmRSS");
    const double busyBefore = threadSeconds();
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticker.start();
    view->setSource(QUrl::fromLocalFile(path));
    double helpers = 0;
    bool ready = false;
    // Ready once the file is read and the visible pages are back (or failed), or after 120 s.
    while (!ready && clock.elapsed() < 120'000) {
        // Waits for events (the ticker wakes it) rather than spinning, so the thread's time is the view's.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        helpers = std::max(helpers, helpersPeakMegabytes());
        ready = !view->loading() && clock.elapsed() > 200 && view->pendingRenders() == 0;
    }
    const double seconds = static_cast<double>(clock.elapsed()) / 1000;
    const double busy = threadSeconds() - busyBefore;
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const QImage first = view->renderedImage(0);
    const QString drawn = first.isNull()
                              ? QStringLiteral("first page not drawn")
                              : QStringLiteral("first page %1x%2 px").arg(first.width()).arg(first.height());
    std::printf(
        "  after:  ready in %.2f s (%d pages, %s%s%s), main thread busy %.2f s, longest main-thread stall "
        "%lld "
        "ms (target at most 50 ms), application peak %.0f MB (%.0f MB on opening the file), keeping %.0f MB, "
        "page helpers peak %.0f MB (limit %lld MB)\n",
        seconds, view->pageCount(), qPrintable(drawn),
        view->problem().isEmpty() ? "" : ", says it cannot be shown",
        view->notice().isEmpty() ? "" : ", says not all could be read", busy, static_cast<long long>(longest),
        peakMegabytes(self), opening, statusMegabytes("VmRSS"), helpers,
        PDFPageRenderer::Limits{}.addressSpace >> 20);
    std::fflush(stdout);
    std::_Exit(ready ? 0 : 1);
}

// Whether the page view became ready and its process ended normally.
bool after(int argc, char **argv, const Hostile &file)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
        afterChild(argc, argv, file.path);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    std::printf("  after:  the page view %s\n", WIFEXITED(status) ? "was not ready in 120 s" : "crashed");
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::QuickRun quickRun(argc, argv);
    QTemporaryDir dir;
    const std::vector<Hostile> files = makeFiles(dir);
    // An argument picks the files whose name holds it.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    checkMeasures();
    bool ok = true;
    for (const Hostile &file : files) {
        if (!only.isEmpty() && !QString::fromLatin1(file.name).contains(only))
            continue;
        std::printf("%s (%.1f KB):", file.name, static_cast<double>(QFileInfo(file.path).size()) / 1024);
        std::fflush(stdout);
        const bool finished = before(file);
        ok = after(argc, argv, file) && (finished || !bench::quick()) && ok;
    }
    return ok ? 0 : 1;
}
