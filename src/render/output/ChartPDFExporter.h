#pragma once

#include "chart/BrizProject.h"

#include <qcoro/qcorotask.h>

namespace brisola {

namespace ChartPDFExporter {

// Replaces the project's PDF with the printed chart of its chart document. The new file is
// written beside the old one under a hidden name and moved over it in one step, so the old PDF
// survives any failure. Throws ChartPDFError (no PDF location, no chart document), the document
// store's errors, the writer's errors, or std::system_error when the replace fails.
QCoro::Task<void> writeProjectPDF(BrizProject project);

} // namespace ChartPDFExporter
} // namespace brisola
