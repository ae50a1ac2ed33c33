// Files made to hurt the reader: locked, damaged, huge, deeply nested, many pages. Each is made
// here, small; what must hold is that the application neither crashes nor spends without bound.
#include "ChildProcesses.h"
#include "CrowdedStavesFixture.h"
#include "HeldDescriptors.h"
#include "ObjectStreamFixture.h"
#include "ProcessMemory.h"
#include "QpdfFixtures.h"
#include "ReaderViewFixtures.h"

#include "reader/PDFPageHelperProtocol.h"
#include "reader/PDFPageRenderer.h"
#include "reader/ScorePageView.h"

#include "TestLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace brisola;

namespace {

void writeCompressed(const QString &path, const std::vector<test::QpdfPage> &pages)
{
    std::unique_ptr<QPDF> pdf = test::qpdfDocument(pages);
    QPDFWriter writer(*pdf, QFile::encodeName(path).constData());
    writer.setCompressStreams(true);
    writer.write();
}

void writeLocked(const QString &path)
{
    std::unique_ptr<QPDF> pdf = test::qpdfDocument({test::page("0 0 m 100 100 l S")});
    QPDFWriter writer(*pdf, QFile::encodeName(path).constData());
    writer.setR6EncryptionParameters("secret", "owner", true, true, true, true, true, true, qpdf_r3p_full,
                                     true);
    writer.write();
}

// A million nested saves around one line: a few kilobytes that a renderer would spend gigabytes on.
void writeNestedSaves(const QString &path, int depth = 1'000'000)
{
    std::string content;
    content.reserve(static_cast<std::size_t>(depth) * 4 + 32);
    for (int i = 0; i < depth; ++i)
        content += "q ";
    content += "0 0 m 100 100 l S ";
    for (int i = 0; i < depth; ++i)
        content += "Q ";
    writeCompressed(path, {test::page(content)});
}

// The names of the programs this process started that still run.
QStringList childPrograms()
{
    QStringList names;
    for (const QString &folder : childProcessFolders()) {
        QFile comm(folder + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromLatin1(comm.readAll().trimmed());
    }
    return names;
}

const auto partlyRead = QStringLiteral(
    "Not all of its pages could be read: reading them takes more memory or time than the reader allows.");

template <typename T> void appendValue(QByteArray &out, T value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// The helper's answer to a request for pages: `count` A4 pages.
QByteArray pagesAnswer(int count)
{
    QByteArray out;
    for (std::int32_t v : {std::int32_t{PDFPageHelperProtocol::ok}, count, 0})
        appendValue(out, v);
    for (int i = 0; i < count; ++i)
        for (double v : {0.0, 0.0, 595.0, 842.0, 0.0})
            appendValue(out, v);
    return out;
}

// The helper's answer for a page's systems given as values.
QByteArray systemsAnswer(const std::vector<double> &values, std::int32_t count = -1)
{
    QByteArray out;
    for (std::int32_t v : {std::int32_t{PDFPageHelperProtocol::ok},
                           count < 0 ? static_cast<std::int32_t>(values.size()) : count, 100})
        appendValue(out, v);
    for (double v : values)
        appendValue(out, v);
    return out;
}

// One system of two bars between x 60 and 540.
QByteArray oneSystemAnswer()
{
    return systemsAnswer({660, 700, 60, 2, 0, 300, 540});
}

// A stand-in for the page helper, in `dir`: whatever it is asked, it sends `answers` and then
// nothing more, as a read that never ends (at no cost), until it is killed or its input closes.
QString writeStandInHelper(const QString &dir, const QByteArray &answers)
{
    QFile answerFile(dir + QStringLiteral("/answers"));
    if (!answerFile.open(QIODevice::WriteOnly) || answerFile.write(answers) != answers.size())
        return {};
    answerFile.close();
    const QString path = dir + QStringLiteral("/stand-in-helper");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write(
        QStringLiteral("#!/bin/sh\ncat '%1'\nexec cat >/dev/null\n").arg(answerFile.fileName()).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

class HostilePdfViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1000, 800);
        view = new ScorePageView(window.contentItem());
        view->setSize(QSizeF(1000, 800));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void show(const QString &path, const PDFReadLimits &limits = {})
    {
        view->setSource(QUrl::fromLocalFile(path));
        ASSERT_TRUE(test::waitUntil([&] { return !view->loading(); }, test::readWaitMs(limits)))
            << "still reading";
    }
    QString file(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QQuickWindow window;
    ScorePageView *view = nullptr;
};

} // namespace

TEST_F(HostilePdfViewTest, aFileThatCannotBeShownShowsNoPagesAndSaysWhy)
{
    const QString locked = file(QStringLiteral("locked.pdf"));
    writeLocked(locked);
    const QString damaged = file(QStringLiteral("damaged.pdf"));
    QFile bad(damaged);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\n%%EOF");
    bad.close();

    // Rendering a locked document directly neither crashes nor draws.
    bool isLocked = false;
    EXPECT_TRUE(ScorePageView::renderPageImage(locked, QStringLiteral("locked"), 0, 1.0, &isLocked).isNull());
    EXPECT_TRUE(isLocked);

    struct Case {
        QString path;
        QString problem;
    };
    const Case cases[] = {
        {locked, QStringLiteral("It is protected by a password.")},
        {damaged, QStringLiteral("The file is damaged or is not a PDF.")},
        {file(QStringLiteral("missing.pdf")), QStringLiteral("The file is damaged or is not a PDF.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        show(c.path);
        EXPECT_EQ(view->pageCount(), 0);
        EXPECT_EQ(view->problem(), c.problem);
    }
    const QString good = file(QStringLiteral("good.pdf"));
    ASSERT_TRUE(test::writeBlankPdf(good, {QSizeF(595, 842)}));
    show(good);
    EXPECT_EQ(view->pageCount(), 1);
    EXPECT_TRUE(view->problem().isEmpty()) << "a readable file clears the message";

    // Without its helper the reader reads nothing and says why.
    view->setHelper(file(QStringLiteral("no-such-helper")), {});
    const QString other = file(QStringLiteral("other.pdf"));
    ASSERT_TRUE(test::writeBlankPdf(other, {QSizeF(595, 842)}));
    show(other);
    EXPECT_EQ(view->pageCount(), 0);
    EXPECT_EQ(view->problem(),
              QStringLiteral("The part of Brisola that reads PDF pages is missing. Installing "
                             "Brisola again restores it."));
}

TEST_F(HostilePdfViewTest, aCatalogInAHugeObjectStreamCostsTheApplicationLittle)
{
    // 200 KB on disk whose catalog and pages sit in a stream inflating to 200 MB.
    const QString bomb = file(QStringLiteral("object-stream.pdf"));
    ASSERT_TRUE(test::writeObjectStreamBomb(bomb, 200));
    EXPECT_LT(QFileInfo(bomb).size(), 512 * 1024);
    ASSERT_TRUE(test::resetPeakMemory());
    const qint64 before = test::statusBytes("VmRSS");
    show(bomb);
    ASSERT_TRUE(test::waitUntil([&] { return view->pendingRenders() == 0; }, test::renderWaitMs(*view)));
    EXPECT_LT(test::statusBytes("VmHWM") - before, 100 * 1024 * 1024)
        << "the file was inflated in the application";
    EXPECT_TRUE(view->pageCount() == 1 || !view->problem().isEmpty()) << "its pages or its message";
}

TEST_F(HostilePdfViewTest, pastTheDocumentsTimeTheReaderShowsWhatItHas)
{
    // Two pages, the first page's staves, then no answer for the second.
    const QString helper = writeStandInHelper(dir.path(), pagesAnswer(2) + oneSystemAnswer());
    ASSERT_FALSE(helper.isEmpty());
    const QString score = file(QStringLiteral("score.pdf"));
    ASSERT_TRUE(test::writeBlankPdf(score, {QSizeF(595, 842), QSizeF(595, 842)}));
    PDFPageRenderer::Limits slow;
    slow.timeoutMs = 600'000;
    view->setHelper(helper, slow);
    // The document's time is what one request of the default helper may take: a busy machine
    // answers the first requests within it, and the second is cut off by it, not by its own limit.
    PDFReadLimits limits;
    limits.maxDocumentMilliseconds = PDFPageRenderer::requestTimeoutMs;
    view->setReadLimits(limits);
    view->setBeats(test::readerBeats(2));
    QElapsedTimer clock;
    clock.start();
    view->setSource(QUrl::fromLocalFile(score));
    ASSERT_TRUE(test::waitUntil([&] { return !view->loading(); }, test::readWaitMs(limits)))
        << "the read outlived its budget";
    EXPECT_GE(clock.elapsed(), limits.maxDocumentMilliseconds);
    EXPECT_EQ(view->pageCount(), 2);
    EXPECT_TRUE(view->problem().isEmpty());
    EXPECT_EQ(view->notice(), partlyRead);
    ASSERT_EQ(view->beatLocations().size(), 8u) << "the first page's staves were kept";
    for (const PDFBeatLocation &location : view->beatLocations())
        EXPECT_EQ(location.pageIndex, 0);
}

TEST_F(HostilePdfViewTest, pastTheStavesBudgetTheReaderShowsThePagesAndSaysSo)
{
    // Three pages; the first page's staves, then an answer for the second larger than what is left.
    std::vector<double> crowded = {660, 700, 60, 1, 199, 300};
    for (int i = 0; i < 199; ++i)
        crowded.push_back(100 + i);
    const QString helper =
        writeStandInHelper(dir.path(), pagesAnswer(3) + oneSystemAnswer() + systemsAnswer(crowded));
    ASSERT_FALSE(helper.isEmpty());
    const QString score = file(QStringLiteral("score.pdf"));
    ASSERT_TRUE(test::writeBlankPdf(score, std::vector<QSizeF>(3, QSizeF(595, 842))));
    view->setHelper(helper, {});
    PDFReadLimits limits;
    limits.maxDocumentStaffBytes = 1024;
    view->setReadLimits(limits);
    view->setBeats(test::readerBeats(4));
    show(score, limits);
    EXPECT_EQ(view->pageCount(), 3);
    EXPECT_TRUE(view->problem().isEmpty());
    EXPECT_EQ(view->notice(), partlyRead);
    ASSERT_EQ(view->beatLocations().size(), 8u) << "the first page's staves were kept";
    for (const PDFBeatLocation &location : view->beatLocations())
        EXPECT_EQ(location.pageIndex, 0);

    // Another file read within the budget says nothing.
    view->setHelper(PDFPageRenderer::defaultHelperPath(), {});
    const QString blank = file(QStringLiteral("blank.pdf"));
    ASSERT_TRUE(test::writeBlankPdf(blank, {QSizeF(595, 842)}));
    show(blank, limits);
    EXPECT_TRUE(view->notice().isEmpty());
}

TEST_F(HostilePdfViewTest, pagesCrowdedWithStavesAndNotesCostTheApplicationLittleAndTheReaderSaysSo)
{
    // 60 pages sharing one content stream: 400 overlapping systems and 9,900 notes near all of them.
    const QString crowded = file(QStringLiteral("crowded.pdf"));
    ASSERT_TRUE(test::writeCrowdedStaves(crowded, 60));
    EXPECT_LT(QFileInfo(crowded).size(), 16 * 1024);
    view->setBeats(test::readerBeats(8));
    ASSERT_TRUE(test::resetPeakMemory());
    const qint64 before = test::statusBytes("VmRSS");
    show(crowded);
    EXPECT_LT(test::statusBytes("VmHWM") - before, 100 * 1024 * 1024)
        << "the staves and notes were held without bound";
    EXPECT_EQ(view->pageCount(), 60);
    EXPECT_TRUE(view->problem().isEmpty());
    EXPECT_EQ(view->notice(), partlyRead);
    // Every note of a page lies near each of its 400 systems: the first page's answer alone is
    // several times the document's budget, so it is refused and no page keeps staves.
    EXPECT_TRUE(view->beatLocations().empty()) << "a page past the budget kept its staves";
}

TEST_F(HostilePdfViewTest, closingTheViewEndsItsReadsAtOnce)
{
    // The pages come back; the staves of the first page are never answered.
    const QString helper = writeStandInHelper(dir.path(), pagesAnswer(2));
    ASSERT_FALSE(helper.isEmpty());
    const QString score = file(QStringLiteral("score.pdf"));
    ASSERT_TRUE(test::writeBlankPdf(score, {QSizeF(595, 842), QSizeF(595, 842)}));
    // A request and the whole read may take ten minutes here, far longer than the test: what ends
    // within the test's time was ended by the closing.
    PDFPageRenderer::Limits slow;
    slow.timeoutMs = 600'000;
    view->setHelper(helper, slow);
    PDFReadLimits limits;
    limits.maxDocumentMilliseconds = slow.timeoutMs;
    view->setReadLimits(limits);
    view->setSource(QUrl::fromLocalFile(score));
    ASSERT_TRUE(test::waitUntil([&] { return view->pageCount() == 2; }, test::readWaitMs()));
    ASSERT_TRUE(view->loading()) << "the staves are being read";

    delete view;
    view = nullptr;
    EXPECT_TRUE(ScorePageView::waitForReleasedReads(test::testTimeLimitMs()))
        << "a read of the closed view goes on";
    EXPECT_TRUE(test::waitUntil([] { return !childPrograms().contains(QStringLiteral("cat")); }))
        << "its helper still runs";
}

TEST_F(HostilePdfViewTest, theStavesAreReadOncePerFileVersionWhateverTheBeats)
{
    // No staff on these pages: detection finds nothing, and that answer is kept too.
    const QString blank = file(QStringLiteral("blank.pdf"));
    const QString other = file(QStringLiteral("other.pdf"));
    ASSERT_TRUE(test::writeBlankPdf(blank, {QSizeF(595, 842), QSizeF(595, 842)}));
    ASSERT_TRUE(test::writeBlankPdf(other, {QSizeF(595, 842)}));
    show(blank);
    EXPECT_EQ(view->parseRuns(), 1);
    for (int bars = 2; bars <= 4; ++bars) {
        view->setBeats(test::readerBeats(bars));
        EXPECT_FALSE(view->loading());
        EXPECT_TRUE(view->beatLocations().empty());
    }
    EXPECT_EQ(view->parseRuns(), 1) << "a new beat list lays out again but reads nothing";

    show(other);
    show(blank);
    EXPECT_EQ(view->parseRuns(), 2) << "the first file's version was remembered";

    QFile touched(blank);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    view->applyInputs();
    ASSERT_TRUE(test::waitUntil([&] { return !view->loading(); }, test::readWaitMs()));
    EXPECT_EQ(view->parseRuns(), 3) << "a new modification time is a new version";
}

TEST_F(HostilePdfViewTest, pagesPastTheCapAreNeitherShownNorRead)
{
    const QString many = file(QStringLiteral("many.pdf"));
    ASSERT_TRUE(test::writeBlankPdf(many, std::vector<QSizeF>(5, QSizeF(200, 300))));
    PDFReadLimits limits;
    limits.maxPages = 3;
    view->setReadLimits(limits);
    show(many, limits);
    EXPECT_EQ(view->pageCount(), 3);
}

TEST(PDFPageRenderer, theHelperIsFoundOnlyInTheInstallationsFolders)
{
    // The build places a copy beside each program that reads PDFs, as an installation would.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/brisola-pdf-page");
    ASSERT_TRUE(QFileInfo(beside).isExecutable());
    EXPECT_EQ(PDFPageRenderer::defaultHelperPath(), QFileInfo(beside).canonicalFilePath());

    // An installation under a prefix: the program in bin, the helper in libexec/brisola.
    struct Case {
        const char *name;
        QStringList helpers; // made under the prefix, executable unless named "*.plain"
        QString found;       // under the prefix; empty: none
    };
    const QString installed = QStringLiteral("libexec/brisola/brisola-pdf-page");
    const QString besideProgram = QStringLiteral("bin/brisola-pdf-page");
    const Case cases[] = {
        {"beside the program", {besideProgram}, besideProgram},
        {"in the prefix's libexec", {installed}, installed},
        {"both: the installed one", {installed, besideProgram}, installed},
        {"none", {}, {}},
        {"a file that cannot run", {besideProgram + QStringLiteral(".plain")}, {}},
        {"elsewhere in the prefix", {QStringLiteral("libexec/brisola-pdf-page")}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir prefix;
        ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
        for (QString helper : c.helpers) {
            const bool plain = helper.endsWith(QStringLiteral(".plain"));
            helper.remove(QStringLiteral(".plain"));
            const QString path = prefix.filePath(helper);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            QFile made(path);
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
            made.write("#!/bin/sh\n");
            made.close();
            if (!plain)
                made.setPermissions(made.permissions() | QFileDevice::ExeOwner);
        }
        const QString found = PDFPageRenderer::helperPathBeside(prefix.filePath(QStringLiteral("bin")));
        EXPECT_EQ(found,
                  c.found.isEmpty() ? QString() : QFileInfo(prefix.filePath(c.found)).canonicalFilePath());
    }
}

TEST(PDFPageRenderer, anAnswerPastItsBoundsIsNotBelieved)
{
    // A helper is fed hostile files: what it answers is checked before it is used.
    QTemporaryDir dir;
    const double nan = std::nan("");
    struct Case {
        const char *name;
        QByteArray answer;
        bool pages; // asked for pages, else for a page's systems
    };
    const Case cases[] = {
        {"more pages than asked for", pagesAnswer(3), true},
        {"a page of no finite size", pagesAnswer(1).replace(12 + 16, 8, QByteArray(8, '\xff')), true},
        {"a system without barlines", systemsAnswer({660, 700, 60, 0, 0}), false},
        {"more barlines than values", systemsAnswer({660, 700, 60, 5, 0, 300}), false},
        {"a system upside down", systemsAnswer({700, 660, 60, 1, 0, 300}), false},
        {"a position that is no number", systemsAnswer({660, 700, nan, 1, 0, 300}), false},
        {"notes out of order", systemsAnswer({660, 700, 60, 1, 2, 300, 200, 100}), false},
        {"more values than may be sent", systemsAnswer({}, PDFPageHelperProtocol::maxSystemValues + 1),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A request it waited for would end at the helper's own limit, counted as a timeout.
        PDFPageRenderer renderer(writeStandInHelper(dir.path(), c.answer), {});
        if (c.pages) {
            const PDFPageRenderer::Pages read =
                renderer.pages(QStringLiteral("any.pdf"), QStringLiteral("k"), 2);
            EXPECT_EQ(read.status, PDFPageRenderer::Status::failed);
            EXPECT_TRUE(read.pages.empty());
        } else {
            const PDFPageRenderer::PageSystems read =
                renderer.pageSystems(QStringLiteral("any.pdf"), QStringLiteral("k"), 0, {});
            EXPECT_EQ(read.status, PDFPageRenderer::Status::failed);
            EXPECT_TRUE(read.systems.empty());
        }
        EXPECT_EQ(renderer.timeouts(), 0) << "refused at once, not waited for";
    }
}

TEST(PDFPageRenderer, aPagePastThePixelBudgetIsRenderedSmallerWithItsShape)
{
    // A 72 x 14400 point strip fitted to a 1416 pixel width asks for 1416 x 283,248 pixels.
    const double fitted = 1416.0 / 72;
    const double bounded = PDFPageRenderer::boundedScale(QSizeF(72, 14400), fitted);
    EXPECT_LE(72 * bounded * 14400 * bounded, static_cast<double>(PDFPageRenderer::maxPixels));
    EXPECT_GT(72 * bounded * 14400 * bounded, 0.99 * static_cast<double>(PDFPageRenderer::maxPixels));
    EXPECT_EQ(PDFPageRenderer::boundedScale(QSizeF(595, 842), 2.0), 2.0) << "an ordinary page is untouched";

    QTemporaryDir dir;
    const QString strip = dir.filePath(QStringLiteral("strip.pdf"));
    test::QpdfPage page = test::page("0 0 m 72 14400 l S");
    page.mediaBox = "[0 0 72 14400]";
    writeCompressed(strip, {page});
    PDFPageRenderer::Limits limits;
    limits.maxPixels = 1 << 20;
    PDFPageRenderer renderer(PDFPageRenderer::defaultHelperPath(), limits);
    const PDFPageRenderer::Image image = renderer.render(strip, QStringLiteral("strip"), 0, fitted);
    ASSERT_EQ(image.status, PDFPageRenderer::Status::ok);
    EXPECT_LE(qint64(image.image.width()) * image.image.height(), limits.maxPixels);
    EXPECT_NEAR(double(image.image.width()) / image.image.height(), 72.0 / 14400, 0.001);
}

TEST(PDFPageRenderer, aRenderPastItsMemoryOrItsTimeEndsItsHelperAndTheNextStartsAfresh)
{
    QTemporaryDir dir;
    const QString nested = dir.filePath(QStringLiteral("nested.pdf"));
    writeNestedSaves(nested);
    EXPECT_LT(QFileInfo(nested).size(), 64 * 1024);
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ASSERT_TRUE(test::writeBlankPdf(plain, {QSizeF(200, 300)}));

    struct Case {
        const char *name;
        qint64 addressSpace;
        int timeoutMs;
        int timeouts;
    };
    const Case cases[] = {
        {"memory", 384LL << 20, 600'000, 0},
        {"time", 1536LL << 20, 300, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PDFPageRenderer::Limits limits;
        limits.addressSpace = c.addressSpace;
        limits.timeoutMs = c.timeoutMs;
        PDFPageRenderer renderer(PDFPageRenderer::defaultHelperPath(), limits);
        const PDFPageRenderer::Image hostile = renderer.render(nested, QStringLiteral("nested"), 0, 1.0);
        EXPECT_NE(hostile.status, PDFPageRenderer::Status::ok);
        EXPECT_TRUE(hostile.image.isNull());
        EXPECT_EQ(renderer.timeouts(), c.timeouts);
        if (c.timeouts == 0) {
            const PDFPageRenderer::Image next = renderer.render(plain, QStringLiteral("plain"), 0, 1.0);
            EXPECT_EQ(next.status, PDFPageRenderer::Status::ok);
            EXPECT_EQ(next.image.size(), QSize(200, 300));
            EXPECT_EQ(renderer.starts(), 2) << "a fresh helper for the next page";
        }
    }
}

TEST(PDFPageRenderer, theHelperStartsWithItsPipesAndNothingOfTheApplications)
{
    // What the application holds (the web engine's sockets, the sound server's memory file) must
    // not reach the process that reads hostile files.
    const test::HeldDescriptors held;
    ASSERT_TRUE(held.inheritable());
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ASSERT_TRUE(test::writeBlankPdf(plain, {QSizeF(200, 300)}));

    const test::DescriptorReport report;
    PDFPageRenderer probe(QStringLiteral(BRISOLA_DESCRIPTOR_PROBE), {});
    EXPECT_NE(probe.pages(plain, QStringLiteral("plain"), 1).status, PDFPageRenderer::Status::ok);
    ASSERT_TRUE(report.written());
    EXPECT_EQ(report.descriptors(), "");

    // The real helper, while it serves: none of them is among its descriptors.
    PDFPageRenderer helper(PDFPageRenderer::defaultHelperPath(), {});
    ASSERT_EQ(helper.pages(plain, QStringLiteral("plain"), 1).status, PDFPageRenderer::Status::ok);
    int helpers = 0;
    for (const QString &child : childProcessFolders()) {
        if (QFile::symLinkTarget(child + QStringLiteral("/exe")) !=
            QFileInfo(helper.helperPath()).canonicalFilePath())
            continue;
        ++helpers;
        for (const std::string &descriptor :
             descriptorsAboveStandardError((child + QStringLiteral("/fd")).toStdString()))
            for (const QString &target : held.targets())
                EXPECT_FALSE(QString::fromStdString(descriptor).endsWith(QLatin1Char(' ') + target))
                    << descriptor;
    }
    EXPECT_GE(helpers, 1);
}
