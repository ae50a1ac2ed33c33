#pragma once

#include "NotationFixtures.h"

#include "chart/ChartDocument.h"
#include "core/UuidText.h"
#include "reader/PDFPageRenderer.h"
#include "reader/PDFReadLimits.h"
#include "reader/ScorePageView.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <vector>

namespace brisola::test {

// How long a view's read of a file may take, by the reader's own limits: the document's time, and
// the helper's request under way as it runs out, ending it included.
inline int readWaitMs(const PDFReadLimits &limits = {})
{
    return limits.maxDocumentMilliseconds + PDFPageRenderer::requestTimeoutMs + PDFPageRenderer::endingMs;
}

// How long the renders a view has asked for may take: one request at a time for each page.
inline int renderWaitMs(const ScorePageView &view)
{
    return std::max(view.pageCount(), 1) * (PDFPageRenderer::requestTimeoutMs + PDFPageRenderer::endingMs);
}

inline constexpr char16_t readerNotehead = 0xE0A4;

// Four pages, one system each: two bars of four noteheads, so every page holds eight beats.
inline std::vector<std::vector<NotationSystem>> readerPages(int pages = 4)
{
    NotationSystem system{700, 60, 540, {300, 540}, {}};
    for (double x : {100.0, 150.0, 200.0, 250.0, 340.0, 390.0, 440.0, 490.0})
        system.glyphs.push_back({x, readerNotehead});
    return std::vector<std::vector<NotationSystem>>(static_cast<std::size_t>(pages), {system});
}

// The beats of those bars, half a second apart.
inline std::vector<ResolvedChartBeat> readerBeats(int bars, int perBar = 4)
{
    std::vector<ResolvedChartBeat> beats;
    for (int b = 0; b < bars; ++b) {
        const QUuid bar = newUuid();
        for (int i = 0; i < perBar; ++i)
            beats.push_back({newUuid(), bar, i, 0.5 * static_cast<double>(beats.size()), i == 0});
    }
    return beats;
}

// Blank pages of the given sizes in points.
inline bool writeBlankPdf(const QString &path, const std::vector<QSizeF> &sizes)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(sizes.front(), QPageSize::Point));
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (i > 0) {
            writer.setPageSize(QPageSize(sizes[i], QPageSize::Point));
            writer.newPage();
        }
        painter.drawLine(QPointF(1, 1), QPointF(2, 2));
    }
    return painter.end();
}

} // namespace brisola::test
