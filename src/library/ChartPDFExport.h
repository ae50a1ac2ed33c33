#pragma once

#include "core/Error.h"

#include <QString>

namespace brisola {

class ChartExportError : public Error {
public:
    using Error::Error;
};

// Copies the chart PDF at `pdfPath` into `folder` under its own file name, replacing a file of that
// name only once the whole copy is written, so a failed export leaves the old file as it was. When
// the destination is the PDF itself nothing happens. Throws ChartExportError with the reason.
void exportChartPDF(const QString &pdfPath, const QString &folder);

} // namespace brisola
