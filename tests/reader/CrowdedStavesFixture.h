#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QString>

#include <string>

namespace brisola::test {

// Pages that all share one small content stream holding `systems` overlapping staff systems (each
// 100 points high, their bottoms half a point apart) and `notes` notehead glyphs lying within one
// system height of every one of them. A reader that gives each system every note near it holds
// systems x notes positions a page, from a file of a few hundred bytes a page.
inline bool writeCrowdedStaves(const QString &path, int pages, int systems = 400, int notes = 9900)
{
    std::string content = "0.5 w 50 400 m 550 400 l S 50 500 m 550 500 l S\n1.5 w\n";
    for (int i = 0; i < systems; ++i) {
        const std::string x = std::to_string(60 + (i % 16) * 30);
        const double bottom = 400 + 0.5 * i;
        content +=
            x + " " + std::to_string(bottom) + " m " + x + " " + std::to_string(bottom + 100) + " l S\n";
    }
    // Rows of 100 noteheads 1.33 points apart (the font maps "A" to the black notehead), one point
    // apart from y 500 up: inside the band of every system.
    content += "BT /N 2 Tf 1 0 0 1 60 500 Tm\n";
    const std::string row(100, 'A');
    for (int written = 0; written < notes; written += 100) {
        const std::string text = notes - written >= 100 ? row : row.substr(0, std::size_t(notes - written));
        content += "(" + text + ") Tj 0 1 Td\n";
    }
    content += "ET\n";

    QPDF pdf;
    pdf.emptyPDF();
    const std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                  "/CMapName /Notehead-UCS def /CMapType 2 def\n"
                                  "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                  "1 beginbfchar <41> <E0A4> endbfchar\n"
                                  "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    font.replaceKey("/ToUnicode", QPDFObjectHandle::newStream(&pdf, toUnicode));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/N", font);
    QPDFObjectHandle resources = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    resources.replaceKey("/Font", fonts);
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, content);
    for (int i = 0; i < pages; ++i) {
        QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>");
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", stream);
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    try {
        QPDFWriter writer(pdf, QFile::encodeName(path).constData());
        writer.setCompressStreams(true);
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.write();
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace brisola::test
