// Files made to hurt the reader: locked, damaged, huge, deeply nested, many pages. Each is made
// here, small; what must hold is that the application neither crashes nor spends without bound.
#include "QpdfFixtures.h"
#include "ReaderViewFixtures.h"

#include "reader/PDFPageRenderer.h"
#include "reader/ScorePageView.h"

#include "TestLoop.h"

#include <gtest/gtest.h>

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
    void show(const QString &path)
    {
        view->setSource(QUrl::fromLocalFile(path));
        ASSERT_TRUE(test::waitUntil([&] { return !view->loading(); })) << "still reading";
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
    ASSERT_TRUE(test::waitUntil([&] { return !view->loading(); }));
    EXPECT_EQ(view->parseRuns(), 3) << "a new modification time is a new version";
}

TEST_F(HostilePdfViewTest, pagesPastTheCapAreNeitherShownNorRead)
{
    const QString many = file(QStringLiteral("many.pdf"));
    ASSERT_TRUE(test::writeBlankPdf(many, std::vector<QSizeF>(5, QSizeF(200, 300))));
    PDFReadLimits limits;
    limits.maxPages = 3;
    view->setReadLimits(limits);
    show(many);
    EXPECT_EQ(view->pageCount(), 3);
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
