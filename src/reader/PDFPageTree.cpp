/*
 * Walks the page tree depth first on its own stack, taking each dictionary without a /Kids array
 * as a page, until maxPages are found, the stack empties or the visit budget runs out.
 */
#include "reader/PDFPageTree.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <set>

namespace brisola::PDFPageTree {

std::vector<QPDFPageObjectHelper> firstPages(QPDF &pdf, int maxPages)
{
    std::vector<QPDFPageObjectHelper> pages;
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    if (!root.isDictionary() || maxPages <= 0)
        return pages;
    std::vector<QPDFObjectHandle> stack{root};
    std::set<QPDFObjGen> seen;
    // A hostile tree may hold millions of empty nodes; visiting is bounded too.
    const std::size_t maxVisits = static_cast<std::size_t>(maxPages) * 4 + 64;
    // Every popped node counts, including non-dictionaries and repeats: maxPages 10 allows 104
    // visits.
    std::size_t visits = 0;
    while (!stack.empty() && pages.size() < static_cast<std::size_t>(maxPages) && visits++ < maxVisits) {
        QPDFObjectHandle node = stack.back();
        stack.pop_back();
        if (!node.isDictionary())
            continue;
        // Only indirect nodes are recorded, and one already seen is skipped, which breaks cycles.
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
            continue;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (kids.isArray()) {
            // One huge /Kids array pushes at most maxVisits items.
            const int count = static_cast<int>(
                std::min<std::size_t>(static_cast<std::size_t>(kids.getArrayNItems()), maxVisits));
            // Pushed last to first, so the first kid is popped next and pages come out in reading
            // order.
            for (int i = count - 1; i >= 0; --i)
                stack.push_back(kids.getArrayItem(i));
            continue;
        }
        // Only an indirect leaf becomes a page; a direct one is dropped.
        if (node.isIndirect())
            pages.emplace_back(node);
    }
    return pages;
}

} // namespace brisola::PDFPageTree
