#pragma once

#include "reader/ScoreSection.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <variant>
#include <vector>

class QPaintDevice;
class QPainter;

namespace brisola {

// The reader's own marks over the score pages, in page points with y up. Only section boxes
// belong to the printed page; the others are screen aids.
struct SectionPDFAnnotation {
    QUuid sectionID{};
    QString title{}; // already upper-cased
    QRectF bounds{};
    QString contents{};
    bool printed = true;

    friend bool operator==(const SectionPDFAnnotation &, const SectionPDFAnnotation &) = default;
};

// The playback cursor: a thin bar on the left edge of the sounding beat's box.
struct PDFBeatCursorAnnotation {
    QUuid beatID{};
    QRectF bounds{};
    bool printed = false;

    friend bool operator==(const PDFBeatCursorAnnotation &, const PDFBeatCursorAnnotation &) = default;
};

// The highlight of the beat under the mouse; its bounds are the beat box.
struct PDFBeatHoverAnnotation {
    QUuid beatID{};
    QRectF bounds{};
    bool printed = false;

    friend bool operator==(const PDFBeatHoverAnnotation &, const PDFBeatHoverAnnotation &) = default;
};

// The dashed line from a dragged section box to its nearest beat.
struct PDFBeatAnchorAnnotation {
    QPointF from{};
    QPointF to{};
    QRectF bounds{}; // the two points' rectangle grown by 2 on every side
    bool printed = false;

    static PDFBeatAnchorAnnotation between(QPointF from, QPointF to);

    friend bool operator==(const PDFBeatAnchorAnnotation &, const PDFBeatAnchorAnnotation &) = default;
};

using PDFPageAnnotation = std::variant<SectionPDFAnnotation, PDFBeatCursorAnnotation, PDFBeatHoverAnnotation,
                                       PDFBeatAnchorAnnotation>;

// Each takes a painter already in page space (points, y up) and draws inside the bounds.
void drawAnnotation(QPainter &painter, const SectionPDFAnnotation &section);
void drawAnnotation(QPainter &painter, const PDFBeatCursorAnnotation &cursor);
void drawAnnotation(QPainter &painter, const PDFBeatHoverAnnotation &hover);
void drawAnnotation(QPainter &painter, const PDFBeatAnchorAnnotation &anchor);
void drawAnnotation(QPainter &painter, const PDFPageAnnotation &annotation);

// The section box's measures: border width, text area, and the largest font size (at most 34,
// at least 8) at which the wrapped, centred title fits the text area.
double sectionBorderWidth(const QRectF &bounds);
QRectF sectionTextArea(const QRectF &bounds);
double sectionFontSize(const QString &title, const QRectF &textArea, const QPaintDevice *device = nullptr);
// The application's default font at regular weight, `size` units high on the device.
QFont sectionFont(double size, const QPaintDevice *device = nullptr);

// The marks of every page of one document; a page's list is in drawing order, so a hit test
// walks it from the end.
class PDFPageAnnotations {
public:
    explicit PDFPageAnnotations(int pageCount = 0);

    int pageCount() const { return static_cast<int>(m_pages.size()); }
    bool hasPage(std::int64_t index) const { return index >= 0 && index < pageCount(); }
    // Adds to the end of the page's list; a page the document lacks takes nothing.
    void add(std::int64_t page, PDFPageAnnotation annotation);
    const std::vector<PDFPageAnnotation> &annotations(int page) const;
    // The page's list to change in place, or nothing for a page the document lacks.
    std::vector<PDFPageAnnotation> *editableAnnotations(int page);
    // Removes every mark of that kind from every page.
    template <typename Kind> void removeAll()
    {
        for (auto &page : m_pages)
            std::erase_if(page, [](const PDFPageAnnotation &a) { return std::holds_alternative<Kind>(a); });
    }
    // Draws one page's marks in order.
    void draw(int page, QPainter &painter) const;

private:
    std::vector<std::vector<PDFPageAnnotation>> m_pages;
};

// Adds a section box mark for each section whose page exists, in list order, titles upper-cased.
void addSectionAnnotations(const std::vector<ScoreSection> &sections, PDFPageAnnotations &document);

} // namespace brisola
