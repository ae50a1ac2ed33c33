/*
 * Tests PDFPathReader, which walks a page's content operators and turns path building and painting
 * into line segments in page space. Each segment carries a width and whether it was stroked. Pages
 * are built in memory through the qpdf fixtures, so each case is a short content string and the
 * segments it should give. The cases include bad operands, streams that break off, and limits on
 * size, operator count and save depth.
 */
#include "QpdfFixtures.h"

#include "reader/PDFPathReader.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include <string>
#include <vector>

using namespace brisola;

namespace brisola {
// Readable failures.
void PrintTo(const PDFLineSegment &s, std::ostream *out)
{
    *out << "(" << s.from.x() << "," << s.from.y() << ")-(" << s.to.x() << "," << s.to.y() << ") w" << s.width
         << (s.isStroke ? " stroke" : " fill");
}
} // namespace brisola

namespace {

// Reads the first page of a one-page qpdf document. The limits are PDFReadLimits{} unless a case
// passes its own.
std::vector<PDFLineSegment> segmentsOf(const test::QpdfPage &page, const PDFReadLimits &limits = {})
{
    std::unique_ptr<QPDF> pdf = test::qpdfDocument({page});
    QPDFPageObjectHelper first = QPDFPageDocumentHelper(*pdf).getAllPages().front();
    return PDFPathReader::segments(first, limits);
}

// Segments painted by a stroking operator carry true. Those from fills, end-path or paths cut by a
// curve carry false.
PDFLineSegment stroke(QPointF from, QPointF to, double width = 1)
{
    return {from, to, width, true};
}

PDFLineSegment fill(QPointF from, QPointF to, double width = 1)
{
    return {from, to, width, false};
}

// Builds long runs such as a million "q " tokens with a single allocation.
std::string repeated(const std::string &token, int count)
{
    std::string out;
    out.reserve(token.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out += token;
    return out;
}

} // namespace

TEST(PDFPathReader, readsPathsMatricesAndWidthsAsTheOperatorTableSays)
{
    struct Case {
        const char *name;
        std::string content;
        std::vector<PDFLineSegment> expected;
    };
    // In the matrix case the first cm's translation of 10 is scaled by the second cm's factor of
    // 2, giving 20, and the width 1 becomes 2. Width and matrix are taken at the painting operator
    // (0.5 × 2 = 1), but each point keeps the matrix in force when it was added, so 10 0 l under a
    // shift of 5 lands at 15. A bad operand voids only its own operator: the bad re neither draws
    // nor ends the pending path.
    const std::vector<Case> cases = {
        {"move, line, stroke", "10 20 m 30 40.5 l S", {stroke({10, 20}, {30, 40.5})}},
        {"operand matrix acts first",
         "2 0 0 2 0 0 cm 1 0 0 1 10 0 cm 0 0 m 1 0 l S",
         {stroke({20, 0}, {22, 0}, 2)}},
        {"width and scale taken at painting time",
         "3 w 0 0 m 10 0 l 0.5 w 2 0 0 2 0 0 cm S",
         {stroke({0, 0}, {10, 0}, 1)}},
        {"points mapped when added", "0 0 m 1 0 0 1 5 0 cm 10 0 l S", {stroke({0, 0}, {15, 0}, 1)}},
        {"restore brings back matrix and width",
         "q 2 w 5 0 0 5 0 0 cm Q 0 0 m 1 0 l S",
         {stroke({0, 0}, {1, 0}, 1)}},
        {"a lone restore changes nothing", "2 w Q 0 0 m 1 0 l S", {stroke({0, 0}, {1, 0}, 2)}},
        {"close right after move is one empty segment", "5 5 m h S", {stroke({5, 5}, {5, 5})}},
        {"rectangle filled is no stroke",
         "0 0 10 4 re f",
         {fill({0, 0}, {10, 0}), fill({10, 0}, {10, 4}), fill({10, 4}, {0, 4}), fill({0, 4}, {0, 0})}},
        {"rectangle stroked closes itself",
         "0 0 10 4 re S",
         {stroke({0, 0}, {10, 0}), stroke({10, 0}, {10, 4}), stroke({10, 4}, {0, 4}),
          stroke({0, 4}, {0, 0})}},
        {"closing stroke adds no segment of its own",
         "0 0 m 10 0 l 10 10 l s",
         {stroke({0, 0}, {10, 0}), stroke({10, 0}, {10, 10})}},
        {"a curve ends the polyline unstroked and the next line starts anew",
         "0 0 m 10 0 l 1 2 3 4 5 6 c 20 0 l 30 0 l S",
         {fill({0, 0}, {10, 0}), stroke({20, 0}, {30, 0})}},
        {"fill and end-path operators do not stroke",
         "0 0 m 10 0 l n 0 5 m 10 5 l f* 0 9 m 9 9 l B*",
         {fill({0, 0}, {10, 0}), fill({0, 5}, {10, 5}), stroke({0, 9}, {9, 9})}},
        {"a bad operand voids its operator, flush included",
         "(x) w 0 0 m 10 0 l 0 0 5 (y) re 20 /N l S",
         {stroke({0, 0}, {10, 0}, 1)}},
        {"the last operands are the ones used", "7 0 0 m 3 4 10 0 l S", {stroke({0, 0}, {10, 0})}},
        {"text, dash and state operators are ignored",
         "BT /F1 12 Tf 100 100 Td (A) Tj ET [2 2] 0 d 1 j /G1 gs 0 0 m 1 1 l S",
         {stroke({0, 0}, {1, 1})}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(segmentsOf(test::page(c.content)), c.expected);
    }
}

TEST(PDFPathReader, readsAContentArrayInOrderAndNeverEntersFormXObjects)
{
    test::QpdfPage split;
    // The two streams of a content array are read as one in order. So the width and move set in
    // the first stream apply to the line in the second.
    split.contents = {"2 w 0 0 m", " 10 0 l S"};
    EXPECT_EQ(segmentsOf(split), (std::vector<PDFLineSegment>{stroke({0, 0}, {10, 0}, 2)}));

    test::QpdfPage withForm = test::page("/X1 Do 0 0 m 5 0 l S");
    withForm.form = "0 100 m 300 100 l S";
    EXPECT_EQ(segmentsOf(withForm), (std::vector<PDFLineSegment>{stroke({0, 0}, {5, 0})}));
}

TEST(PDFPathReader, keepsTheSegmentsReadBeforeAStreamBreaksOff)
{
    // A stream whose compressed data is garbage cannot be read at all; one that turns to garbage
    // part way keeps what came before.
    test::QpdfPage broken = test::page("0 0 m 30 0 l S 0 5 m 30 5 l S ) ] >> } 0 9 m");
    // The text after the second S is not valid syntax. Only the first two segments are pinned, and
    // whatever the trailing move yields is left open.
    const std::vector<PDFLineSegment> segments = segmentsOf(broken);
    ASSERT_GE(segments.size(), 2u);
    EXPECT_EQ(segments[0], stroke({0, 0}, {30, 0}));
    EXPECT_EQ(segments[1], stroke({0, 5}, {30, 5}));

    // A content stream whose compressed data is garbage: the page's streams are decoded together
    // before reading, so the page yields nothing, and nothing is thrown.
    test::QpdfPage twoStreams;
    twoStreams.contents = {"0 0 m 30 0 l S", "0 5 m 30 5 l S"};
    std::unique_ptr<QPDF> pdf = test::qpdfDocument({twoStreams});
    QPDFPageObjectHelper first = QPDFPageDocumentHelper(*pdf).getAllPages().front();
    // The second stream's data becomes plain text that is still labelled FlateDecode, so decoding
    // fails for the whole page.
    first.getObjectHandle()
        .getKey("/Contents")
        .getArrayItem(1)
        .replaceStreamData("not deflated at all", QPDFObjectHandle::newName("/FlateDecode"),
                           QPDFObjectHandle::newNull());
    std::vector<PDFLineSegment> kept;
    EXPECT_NO_THROW(kept = PDFPathReader::segments(first));
    EXPECT_TRUE(kept.empty());
}

TEST(PDFPathReader, aMillionSavesStayBoundedAndBalancedRestoresStillRestore)
{
    // Pushing a million states directly shows the stored stack stops growing at maxSavedStates.
    PDFPathReader reader;
    for (int i = 0; i < 1'000'000; ++i)
        reader.saveState();
    EXPECT_EQ(reader.savedStates(), PDFPathReader::maxSavedStates);

    // The content sets width 2, saves a million times, sets 0.5 and strokes, restores a million
    // times, then strokes again. Under generous limits the second stroke is back at 2, so balanced
    // restores still reach the outer state past the storage bound. The text is about 4 MB with
    // over two million operators, hence the 16 MB and three-million caps.
    const std::string content = "2 w " + repeated("q ", 1'000'000) + "0.5 w 0 0 m 30 0 l S " +
                                repeated("Q ", 1'000'000) + "0 5 m 30 5 l S";
    // Far past what a page may hold by default; the storage bound is what is tried here.
    PDFReadLimits generous;
    generous.maxPageContentBytes = std::size_t{16} << 20;
    generous.maxOperators = 3'000'000;
    generous.maxSaveDepth = std::numeric_limits<std::size_t>::max();
    EXPECT_TRUE(segmentsOf(test::page(content)).empty()) << "by default such a page is past the caps";
    EXPECT_EQ(segmentsOf(test::page(content), generous),
              (std::vector<PDFLineSegment>{stroke({0, 0}, {30, 0}, 0.5), stroke({0, 5}, {30, 5}, 2)}));
}
