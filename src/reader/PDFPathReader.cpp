#include "reader/PDFPathReader.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <array>
#include <optional>
#include <string>

namespace brisola {

namespace {

// Drives a reader from qpdf's token stream. Operands gather until the next operator, which
// takes the numbers it needs from the end of the list; the list is then cleared.
class PathCallbacks final : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit PathCallbacks(PDFPathReader &reader) : m_reader(reader) {}

    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator()) {
            m_operands.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        run(op);
        m_operands.clear();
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

std::vector<PDFLineSegment> PDFPathReader::segments(QPDFPageObjectHelper &page)
{
    PDFPathReader reader;
    PathCallbacks callbacks(reader);
    try {
        page.parseContents(&callbacks);
    } catch (...) {
        // A damaged stream keeps what was read before the damage.
    }
    reader.flush(false);
    return reader.takeLines();
}

void PDFPathReader::saveState()
{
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
    for (std::size_t i = 0; i + 1 < m_path.size(); ++i)
        m_lines.push_back({m_path[i], m_path[i + 1], width, stroked});
    m_path.clear();
}

} // namespace brisola
