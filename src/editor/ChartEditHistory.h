#pragma once

#include "chart/BrizProject.h"
#include "chart/ChartDocument.h"
#include "render/ChartA4Heading.h"

#include <QDateTime>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace brisola {

// The written chart of one project with its undo and redo steps, and the chart as it sounds
// (transposed). Every change goes through edit(); plain data, no signals.
class ChartEditHistory {
public:
    static constexpr std::size_t undoLimit = 100;

    explicit ChartEditHistory(BrizProject project) : m_project(std::move(project)) {}

    // A freshly loaded chart (or none): no undo or redo steps.
    void reset(std::optional<ChartDocument> document);

    const std::optional<ChartDocument> &document() const { return m_document; }
    bool hasDocument() const { return m_document.has_value(); }
    bool canUndo() const { return !m_undoStack.empty(); }
    std::size_t undoDepth() const { return m_undoStack.size(); }
    std::size_t redoDepth() const { return m_redoStack.size(); }

    // The one edit path: a snapshot for undo, the change on a working copy, `now` as updatedAt.
    // False (and nothing kept) without a document.
    bool edit(const std::function<void(ChartDocument &)> &change,
              const QDateTime &now = QDateTime::currentDateTimeUtc());
    // The last snapshot back; its replaced chart becomes a redo step. False when there is none.
    bool undo();

    // Written versus sounding chart.
    int transpose() const;
    QString writtenKey() const;
    QString soundingKey() const;
    std::optional<ChartDocument> soundingDocument() const;
    // The printed heading, with the sounding key.
    ChartA4Heading heading() const;

private:
    BrizProject m_project;
    std::optional<ChartDocument> m_document;
    std::deque<ChartDocument> m_undoStack;
    std::vector<ChartDocument> m_redoStack;
};

} // namespace brisola
