#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brisola::test {

// One page of a PDF written with qpdf: its content (one stream, or an array of streams), and
// optionally a form XObject the content can paint as /X1, a crop box and a rotation.
struct QpdfPage {
    std::vector<std::string> contents{};
    std::string form{};
    std::string mediaBox = "[0 0 595 842]";
    std::string cropBox{};
    int rotate = 0;
};

inline QpdfPage page(std::string content)
{
    return QpdfPage{{std::move(content)}};
}

inline void addPages(QPDF &pdf, const std::vector<QpdfPage> &pages)
{
    for (const QpdfPage &p : pages) {
        QPDFObjectHandle dict =
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox " + p.mediaBox + " /Resources << >> >>");
        if (p.contents.size() == 1) {
            dict.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, p.contents.front()));
        } else {
            QPDFObjectHandle array = QPDFObjectHandle::newArray();
            for (const std::string &c : p.contents)
                array.appendItem(QPDFObjectHandle::newStream(&pdf, c));
            dict.replaceKey("/Contents", array);
        }
        if (!p.form.empty()) {
            QPDFObjectHandle form = QPDFObjectHandle::newStream(&pdf, p.form);
            form.replaceDict(
                QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 595 842] >>"));
            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/X1", form);
            dict.getKey("/Resources").replaceKey("/XObject", xobjects);
        }
        if (!p.cropBox.empty())
            dict.replaceKey("/CropBox", QPDFObjectHandle::parse(p.cropBox));
        if (p.rotate != 0)
            dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(p.rotate));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dict)), false);
    }
}

// An in-memory document; keep it alive while its pages are read.
inline std::unique_ptr<QPDF> qpdfDocument(const std::vector<QpdfPage> &pages)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->emptyPDF();
    addPages(*pdf, pages);
    return pdf;
}

inline void writeQpdf(const QString &path, const std::vector<QpdfPage> &pages)
{
    std::unique_ptr<QPDF> pdf = qpdfDocument(pages);
    QPDFWriter writer(*pdf, QFile::encodeName(path).constData());
    writer.setCompressStreams(false);
    writer.write();
}

// Sets a crop box and a rotation on every page of an existing file, in place.
inline void setPageBoxes(const QString &path, const std::string &cropBox, int rotate)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    for (QPDFPageObjectHelper &p : QPDFPageDocumentHelper(pdf).getAllPages()) {
        if (!cropBox.empty())
            p.getObjectHandle().replaceKey("/CropBox", QPDFObjectHandle::parse(cropBox));
        if (rotate != 0)
            p.getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate));
    }
    const QString temporary = path + QStringLiteral(".tmp");
    QPDFWriter writer(pdf, QFile::encodeName(temporary).constData());
    writer.write();
    QFile::remove(path);
    QFile::rename(temporary, path);
}

} // namespace brisola::test
