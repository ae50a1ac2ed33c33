#pragma once

#include "QpdfFixtures.h"

#include <QFile>
#include <QString>

namespace brisola::test {

// Pages of 72 x 14,400 points (the tallest a PDF page may be), each crossed by one diagonal line:
// a file of a few kilobytes whose pages, fitted to a window's width, are hundreds of thousands of
// pixels tall.
inline void writeTallPages(const QString &path, int count)
{
    QpdfPage tall = page("0 0 m 72 14400 l S");
    tall.mediaBox = "[0 0 72 14400]";
    std::unique_ptr<QPDF> pdf = qpdfDocument(std::vector<QpdfPage>(static_cast<std::size_t>(count), tall));
    QPDFWriter writer(*pdf, QFile::encodeName(path).constData());
    writer.setCompressStreams(true);
    writer.write();
}

} // namespace brisola::test
