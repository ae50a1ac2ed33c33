#include "reader/PDFPathReader.h"
#include "core/ErrorText.h"
#include "core/LogCategories.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>

namespace brisola {

namespace {

// Keeps up to a limit of what is written to it and notes whether more came.
class BoundedBuffer final : public Pipeline {
public:
    explicit BoundedBuffer(std::size_t limit) : Pipeline("bounded content", nullptr), m_limit(limit) {}

    void write(unsigned char const *data, size_t length) override
    {
        m_received += length;
        if (m_overflowed || m_data.size() + length > m_limit) {
            m_overflowed = true;
            // Stops the decoding of this stream rather than inflating the rest for nothing.
            throw std::length_error("page content past its limit");
        }
        m_data.append(reinterpret_cast<const char *>(data), length);
    }
    void finish() override {}

    bool overflowed() const { return m_overflowed; }
    std::size_t received() const { return m_received; }
    std::string take() { return std::move(m_data); }

private:
    std::size_t m_limit;
    std::size_t m_received = 0;
    bool m_overflowed = false;
    std::string m_data;
};

// Drives a reader from qpdf's token stream. Operands gather until the next operator, which
// takes the numbers it needs from the end of the list; the list is then cleared.
class PathCallbacks final : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit PathCallbacks(PDFPathReader &reader) : m_reader(reader) {}

    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator()) {
            // No operator takes more than six operands: a long run keeps only its end.
            if (m_operands.size() >= 64)
                m_operands.erase(m_operands.begin(), m_operands.end() - 8);
            m_operands.push_back(object);
            return;
        }
        m_reader.countOperator();
        if (!m_reader.overLimit())
            run(object.getOperatorValue());
        m_operands.clear();
        if (m_reader.overLimit())
            terminateParsing();
    }
    void handleEOF() override {}

private:
    // The last n operands as numbers in operand order, or nothing when any is not a number.
    template <std::size_t N> std::optional<std::array<double, N>> numbers() const
    {
        if (m_operands.size() < N)
            return std::nullopt;
        std::array<double, N> values{};
        const std::size_t first = m_operands.size() - N;
        for (std::size_t i = 0; i < N; ++i) {
            QPDFObjectHandle operand = m_operands[first + i];
            if (!operand.isNumber())
                return std::nullopt;
            values[i] = operand.getNumericValue();
        }
        return values;
    }

    void run(const std::string &op)
    {
        if (op == "q") {
            m_reader.saveState();
        } else if (op == "Q") {
            m_reader.restoreState();
        } else if (op == "cm") {
            if (auto m = numbers<6>())
                m_reader.concatenate({(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]});
        } else if (op == "w") {
            if (auto v = numbers<1>())
                m_reader.setLineWidth((*v)[0]);
        } else if (op == "m") {
            if (auto v = numbers<2>())
                m_reader.moveTo({(*v)[0], (*v)[1]});
        } else if (op == "l") {
            if (auto v = numbers<2>())
                m_reader.lineTo({(*v)[0], (*v)[1]});
        } else if (op == "re") {
            if (auto v = numbers<4>())
                m_reader.rect((*v)[0], (*v)[1], (*v)[2], (*v)[3]);
        } else if (op == "h") {
            m_reader.close();
        } else if (op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" || op == "b*") {
            m_reader.flush(true);
        } else if (op == "f" || op == "F" || op == "f*" || op == "n" || op == "c" || op == "v" || op == "y") {
            m_reader.flush(false);
        }
    }

    PDFPathReader &m_reader;
    std::vector<QPDFObjectHandle> m_operands;
};

} // namespace

std::vector<PDFLineSegment> PDFPathReader::segments(QPDFPageObjectHelper &page, const PDFReadLimits &limits,
                                                    std::size_t *contentBytes)
{
    // The content is decoded into a bounded buffer first: a few kilobytes of deflated stream can
    // expand to gigabytes.
    // Each stream is piped on its own: qpdf's own concatenation would first buffer all of it.
    BoundedBuffer content(limits.maxPageContentBytes);
    try {
        bool first = true;
        for (QPDFObjectHandle &stream : page.getPageContents()) {
            if (!first)
                content.write(reinterpret_cast<const unsigned char *>("\n"), 1);
            first = false;
            // A stream that cannot be decoded spoils the page, as qpdf's own reading would.
            if (!stream.pipeStreamData(&content, 0, qpdf_dl_specialized, true) && !content.overflowed())
                return {};
            if (content.overflowed())
                break;
        }
    } catch (...) {
        if (!content.overflowed())
            return {};
    }
    if (contentBytes)
        *contentBytes = content.received();
    if (content.overflowed())
        return {};
    PDFPathReader reader(limits);
    PathCallbacks callbacks(reader);
    try {
        // Parsed as a stream of a small document of its own: a new object in a document of many
        // thousands costs far more than the page.
        QPDF scratch;
        scratch.setSuppressWarnings(true);
        scratch.emptyPDF();
        QPDFObjectHandle::newStream(&scratch, content.take()).parseAsContents(&callbacks);
    } catch (...) {
        // A damaged stream keeps what was read before the damage.
        qCInfo(scoreReaderLog).noquote()
            << "A page's drawing stopped at damage:"
            << errorText(std::current_exception(), QStringLiteral("unknown error"));
    }
    reader.flush(false);
    if (reader.overLimit())
        return {};
    return reader.takeLines();
}

void PDFPathReader::countOperator()
{
    if (++m_operators > m_limits.maxOperators)
        m_overLimit = true;
}

void PDFPathReader::saveState()
{
    if (m_stack.size() + m_uncountedSaves >= m_limits.maxSaveDepth)
        m_overLimit = true;
    if (m_stack.size() < maxSavedStates)
        m_stack.emplace_back(m_ctm, m_lineWidth);
    else
        ++m_uncountedSaves;
}

void PDFPathReader::restoreState()
{
    if (m_uncountedSaves > 0) {
        --m_uncountedSaves;
        return;
    }
    if (m_stack.empty())
        return;
    m_ctm = m_stack.back().first;
    m_lineWidth = m_stack.back().second;
    m_stack.pop_back();
}

void PDFPathReader::concatenate(const PDFAffineTransform &matrix)
{
    m_ctm = PDFAffineTransform::concatenated(matrix, m_ctm);
}

void PDFPathReader::moveTo(QPointF p)
{
    flush(false);
    m_path.push_back(m_ctm.apply(p));
}

void PDFPathReader::lineTo(QPointF p)
{
    if (m_path.size() > m_limits.maxSegments) {
        m_overLimit = true;
        return;
    }
    m_path.push_back(m_ctm.apply(p));
}

void PDFPathReader::rect(double x, double y, double width, double height)
{
    flush(false);
    m_path = {m_ctm.apply({x, y}), m_ctm.apply({x + width, y}), m_ctm.apply({x + width, y + height}),
              m_ctm.apply({x, y + height})};
    close();
}

void PDFPathReader::close()
{
    if (!m_path.empty())
        m_path.push_back(m_path.front());
}

void PDFPathReader::flush(bool stroked)
{
    const double width = m_lineWidth * m_ctm.scale();
    if (m_path.size() > 1 && m_lines.size() + m_path.size() - 1 > m_limits.maxSegments) {
        m_overLimit = true;
        m_path.clear();
        return;
    }
    for (std::size_t i = 0; i + 1 < m_path.size(); ++i)
        m_lines.push_back({m_path[i], m_path[i + 1], width, stroked});
    m_path.clear();
}

} // namespace brisola
