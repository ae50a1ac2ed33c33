/*
 * Lays out a chord chart as a PDF of one or more A4 pages. writePdf draws a title block, then one
 * five-line staff per system with bar lines, a slash notehead on each beat and chord symbols above
 * them, and starts a new page when the next staff would fall below the bottom margin. Each page's
 * content stream is collected as text first. The pages are then wrapped with a fixed catalog, page
 * tree, three fonts and a glyph program into numbered objects, and the byte offsets of those
 * objects build the cross-reference table. The helpers format numbers, escape text into WinAnsi
 * literal strings and estimate text widths for centring and chord spacing.
 */
#include "Audio.h"
#include "ChartScore.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace brisola::engine {

namespace {

// A4 in PDF points (1/72 inch); the same 595 by 842 also appears literally in each page's
// MediaBox.
constexpr double pageWidth = 595;
constexpr double pageHeight = 842;
constexpr double marginLeft = 50;
constexpr double marginRight = 50;
constexpr double staffSpace = 6; // staff height 24 pt
constexpr double staffLineWidth = 0.5;
constexpr double barLineWidth = 1.1; // clearly thicker than staff lines, as engravers draw them
// Distance between the bottom lines of consecutive systems: the first page holds nine systems (692
// down to 100) and later pages hold ten (762 down to 96) before the y < 60 break.
constexpr double systemPitch = 74;
constexpr double prefixWidth = 26; // room for the time signature at the start of a system

// Text in the standard fonts' WinAnsi encoding; other characters become "?".
std::string pdfString(const std::string &utf8)
{
    // Decodes one UTF-8 sequence at a time into a code point; 0x110000, beyond Unicode, marks
    // four-byte or truncated sequences so that they fall through to '?'.
    std::string out = "(";
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned code = c;
        int length = 1;
        if (c >= 0xF0) {
            length = 4;
            code = 0x110000;
        } else if (c >= 0xE0) {
            length = 3;
            // A three-byte sequence takes four bits from the lead byte and six from each
            // continuation byte, e.g. E2 80 93 gives 0x2013, which becomes WinAnsi 0x96.
            code = i + 2 < utf8.size()
                       ? ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F)
                       : 0x110000;
        } else if (c >= 0xC0) {
            length = 2;
            code = i + 1 < utf8.size() ? ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F) : 0x110000;
        }
        // Advances by the declared length even when continuation bytes are missing, so a truncated
        // sequence at the end yields one '?' and ends the loop.
        i += static_cast<std::size_t>(length);
        char mapped = '?';
        // Bullet and middle dot share byte 0xB7; printable ASCII and 0xA0 to 0xFF map to
        // themselves, where WinAnsi agrees with Latin-1.
        if (code == 0x2022 || code == 0xB7)
            mapped = static_cast<char>(0xB7);
        else if (code == 0x2013)
            mapped = static_cast<char>(0x96);
        else if ((code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF))
            mapped = static_cast<char>(code);
        // Unescaped parentheses or backslashes would end the literal string early or escape the
        // next byte.
        if (mapped == '(' || mapped == ')' || mapped == '\\')
            out += '\\';
        out += mapped;
    }
    return out + ")";
}

// Approximate advance of Helvetica Bold, enough to centre a title.
double textWidth(const std::string &text, double size)
{
    // Counts bytes, not characters, so a 10-byte title at 22 pt is taken as 127.6 pt wide.
    return 0.58 * size * static_cast<double>(text.size());
}

// Advance of a chord symbol in Helvetica Bold (its glyph widths, in thousandths of the size).
double boldWidth(const std::string &text, double size)
{
    // Sums glyph widths in thousandths of the size, e.g. "Am7" at 12 pt is 722 + 889 + 556 = 2167
    // units, or 26.0 pt.
    double units = 0;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            units += (c == 'M' ? 833 : c == 'I' ? 278 : 722);
        else if (c >= '0' && c <= '9')
            units += 556;
        else if (c == 'm')
            units += 889;
        else if (c == 'i' || c == 'l' || c == 'j')
            units += 278;
        else if (c == '/' || c == '#' || c == 'b' || c == 'd' || c == 'a' || c == 'j' || c == 's' || c == 'u')
            units += c == '/' ? 278 : 611;
        else
            units += 556;
    }
    return units * size / 1000.0;
}

std::string number(double v)
{
    char buf[32];
    // %.2f never uses exponent notation, which PDF content streams do not accept.
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

void line(std::ostringstream &s, double x0, double y0, double x1, double y1)
{
    // Move to the start point, add a straight segment, and stroke it with the current line width.
    s << number(x0) << ' ' << number(y0) << " m " << number(x1) << ' ' << number(y1) << " l S\n";
}

std::string textAt(const std::string &font, double size, double x, double y, const std::string &text)
{
    // The font names refer to the F1 to F3 entries in each page's resources, and Td places the
    // baseline start at (x, y) from the page's lower-left corner.
    return "BT /" + font + ' ' + number(size) + " Tf " + number(x) + ' ' + number(y) + " Td " +
           pdfString(text) + " Tj ET\n";
}

} // namespace

// Page content is built first because the object numbers of pages and contents depend on the page
// count; the whole file is written at the end, and a failed stream is reported as an
// EngineFailure.
void writePdf(const std::string &path, const ChartScore &score)
{
    std::vector<std::string> pages;
    std::ostringstream page;
    double top = pageHeight - 60;
    // Title block on the first page.
    page << "0 g\n" << textAt("F2", 22, (pageWidth - textWidth(score.title, 22)) / 2, top, score.title);
    // The subtitle is centred in regular Helvetica with a cruder estimate of half the font size
    // per byte.
    if (!score.subtitle.empty())
        page << textAt("F1", 11, (pageWidth - 0.5 * 11 * static_cast<double>(score.subtitle.size())) / 2,
                       top - 20, score.subtitle);
    double y = top - 90; // bottom line of the first staff
    const std::size_t perLine = static_cast<std::size_t>(score.barsPerLine);
    // Rounds up, e.g. 10 bars at 4 per line gives 3 systems; at least one system is drawn, so an
    // empty score still shows a staff.
    const std::size_t lines = std::max<std::size_t>(1, (score.bars.size() + perLine - 1) / perLine);
    const double width = pageWidth - marginLeft - marginRight;
    for (std::size_t system = 0; system < lines; ++system) {
        // Later pages start at 762, higher than the first staff of page one, because they carry no
        // title.
        if (y < 60) {
            pages.push_back(page.str());
            page.str("");
            // Each page is its own content stream, so the black fill is set again.
            page << "0 g\n";
            y = pageHeight - 80;
        }
        const double staffTop = y + 4 * staffSpace;
        const std::size_t first = system * perLine;
        const std::size_t count =
            std::min(perLine, score.bars.size() > first ? score.bars.size() - first : 0);
        // Every system divides the same width, so a short last line keeps full-size bars: (495 -
        // 26) / 4 = 117.25 pt per bar.
        const double barWidth = (width - prefixWidth) / static_cast<double>(perLine);
        // A short last line ends with its last bar.
        const double staffEnd =
            marginLeft + prefixWidth + barWidth * static_cast<double>(std::max<std::size_t>(count, 1));
        // The q ... Q pair keeps the 0.5 pt width and butt caps from carrying over to the bar
        // lines.
        page << "q " << number(staffLineWidth) << " w 0 J\n";
        for (int l = 0; l < 5; ++l)
            line(page, marginLeft, y + l * staffSpace, staffEnd, y + l * staffSpace);
        page << "Q\n";
        // The time signature appears on the first system only, with the numerator's baseline 13.5
        // pt and the denominator's 1.5 pt above the bottom line.
        if (system == 0) {
            page << textAt("F2", 13, marginLeft + 8, y + 2 * staffSpace + 1.5,
                           std::to_string(score.numerator));
            page << textAt("F2", 13, marginLeft + 8, y + 1.5, std::to_string(score.denominator));
        }
        page << "q " << number(barLineWidth) << " w 0 J\n";
        // An opening bar line at the left margin, then one at the right end of each bar.
        line(page, marginLeft, y, marginLeft, staffTop);
        for (std::size_t b = 0; b < count; ++b) {
            double x1 = marginLeft + prefixWidth + barWidth * static_cast<double>(b + 1);
            line(page, x1, y, x1, staffTop);
        }
        const bool last = system + 1 == lines;
        // A 3 pt stroke 2.5 pt right of the final bar line turns it into a thin-thick closing bar
        // line.
        if (last && count > 0) {
            double end = marginLeft + prefixWidth + barWidth * static_cast<double>(count);
            page << "3 w\n";
            line(page, end + 2.5, y, end + 2.5, staffTop);
        }
        page << "Q\n";
        // Bar number above the first bar of the line.
        if (count > 0)
            page << textAt("F1", 7, marginLeft + prefixWidth + 1, staffTop + 4, std::to_string(first + 1));
        // Right edge of the last chord drawn; it carries across bar lines, so a long chord at the
        // end of one bar can raise the first chord of the next.
        double textRight = 0;
        for (std::size_t b = 0; b < count; ++b) {
            const ScoreBar &bar = score.bars[first + b];
            double x0 = marginLeft + prefixWidth + barWidth * static_cast<double>(b);
            // Beats share the bar less 8 pt, starting 6 pt in, e.g. 117.25 pt in 4/4 gives steps
            // of about 27.3 pt.
            double step = (barWidth - 8) / score.numerator;
            for (int beat = 0; beat < score.numerator; ++beat) {
                double bx = x0 + 6 + step * beat;
                // Code A in F3 is the Type 3 slash glyph, centred on the middle staff line.
                page << textAt("F3", 12, bx, y + 2 * staffSpace, "A");
                // Chords on the same beat stack upward 13 pt apart, starting 12 pt above the
                // staff.
                double cy = staffTop + 12;
                for (const ScoreChord &chord : bar.chords)
                    if (chord.beat == beat) {
                        // A chord close behind a longer one goes above it instead of over it.
                        if (bx < textRight + 3 && cy < staffTop + 13)
                            cy += 13;
                        page << textAt("F2", 12, bx, cy, chord.text);
                        // Only a chord on the lowest level is raised, and only when it starts
                        // within 3 pt of this edge.
                        textRight = bx + boldWidth(chord.text, 12);
                        cy += 13;
                    }
            }
        }
        y -= systemPitch;
    }
    // The final page is always pushed, so the file has at least one page.
    pages.push_back(page.str());

    // Objects: 1 catalog, 2 pages, 3-5 fonts, 6 slash glyph, 7 its Unicode map, then page/content pairs.
    std::vector<std::string> objects;
    // Objects are numbered from 1 in push order, so page i becomes object 8 + 2i and its content 9
    // + 2i; Kids and Contents rely on this order.
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(8 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    objects.push_back(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    // The slash notehead is a glyph whose text is the music-font code point of a slash notehead, so a
    // score reader finds the beats in the text layer.
    objects.push_back(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 -300 900 300] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /slash 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /slash] >> "
        "/FirstChar 65 /LastChar 65 /Widths [900] /ToUnicode 7 0 R /Resources << >> >>");
    // d1 gives the advance and bounding box of an uncoloured glyph; at 12 pt the 900-unit advance
    // is 10.8 pt and the filled parallelogram is 6 pt tall.
    const std::string glyph = "900 0 0 -300 900 300 d1\n0 -250 m 250 -250 l 900 250 l 650 250 l h f\n";
    // Length must equal the exact byte count between stream and endstream.
    objects.push_back("<< /Length " + std::to_string(glyph.size()) + " >>\nstream\n" + glyph + "endstream");
    // A one-byte ToUnicode map that gives the notehead code a single Unicode value in extracted
    // text, in place of A.
    const std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                             "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                             "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                             "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
                             "1 beginbfchar\n<41> <E101>\nendbfchar\nendcmap\n"
                             "CMapName currentdict /CMap defineresource pop\nend\nend\n";
    objects.push_back("<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "endstream");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                          std::to_string(9 + 2 * i) +
                          " 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> >> >>");
        objects.push_back("<< /Length " + std::to_string(pages[i].size()) + " >>\nstream\n" + pages[i] +
                          "endstream");
    }
    // The second line of high bytes marks the file as binary for tools that inspect its start.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Each offset is the byte position of "N 0 obj"; since pdf is a std::string, these are
        // byte counts, as the xref table requires.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = pdf.size();
    // The table covers object 0, the head of the free list with generation 65535, plus one entry
    // per object.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char buf[24];
        // Every entry must be exactly 20 bytes: a 10-digit offset, a 5-digit generation, n, and a
        // space plus newline.
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
        pdf += buf;
    }
    // Size counts object 0 as well, and startxref gives the byte where the xref keyword begins.
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    // Binary mode keeps newlines, and so the recorded offsets, unchanged; trunc replaces any
    // existing file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << pdf;
    // A failure to open or to write leaves the stream failed.
    if (!out)
        throw EngineFailure("The engine could not write its output files.");
}

} // namespace brisola::engine
