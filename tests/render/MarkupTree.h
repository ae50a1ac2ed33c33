/*
 * Builds an element tree from a markup fragment so tests can query structure instead of matching
 * strings. parseMarkup wraps the fragment in one root element and reads it with QXmlStreamReader.
 * It keeps a stack of open elements and appends each new element to the one on top. Element's
 * queries walk descendants depth first and return raw pointers that stay owned by the tree.
 */
#pragma once

#include <QHash>
#include <QString>
#include <QXmlStreamReader>

#include <functional>
#include <memory>
#include <vector>

// A small element tree read from the page's markup, so tests ask about structure, not strings.
namespace brisola::test {

struct Element {
    QString name;
    QHash<QString, QString> attributes;
    std::vector<std::unique_ptr<Element>> children;
    QString text; // all character data inside, children included

    QString attr(const QString &key) const { return attributes.value(key); }
    bool has(const QString &key) const { return attributes.contains(key); }
    // A missing class attribute yields an empty string, so no non-empty class matches.
    bool hasClass(const QString &cls) const { return attr("class").split(' ').contains(cls); }

    // Searches pre-order and depth first, starting at the children, so the element itself is never
    // in the result; descendants of a match are still searched.
    void collect(const std::function<bool(const Element &)> &match, std::vector<const Element *> &out) const
    {
        for (const auto &child : children) {
            if (match(*child))
                out.push_back(child.get());
            child->collect(match, out);
        }
    }
    std::vector<const Element *> all(const std::function<bool(const Element &)> &match) const
    {
        std::vector<const Element *> out;
        collect(match, out);
        return out;
    }
    std::vector<const Element *> byClass(const QString &cls) const
    {
        return all([&](const Element &e) { return e.hasClass(cls); });
    }
    std::vector<const Element *> byName(const QString &name) const
    {
        return all([&](const Element &e) { return e.name == name; });
    }
    std::vector<const Element *> byAttr(const QString &key, const QString &value) const
    {
        return all([&](const Element &e) { return e.attr(key) == value; });
    }
    // Returns direct children only, whereas all() descends through the whole subtree.
    std::vector<const Element *> childElements() const
    {
        std::vector<const Element *> out;
        for (const auto &child : children)
            out.push_back(child.get());
        return out;
    }
};

// Parses a fragment (wrapped in one root element); error is set when it is not well formed.
inline std::unique_ptr<Element> parseMarkup(const QString &fragment, QString *error = nullptr)
{
    // The wrapper lets a fragment with several top-level elements parse; the returned root is this
    // wrapper, named "root", with the fragment's elements as its children.
    QXmlStreamReader reader(QStringLiteral("<root>") + fragment + QStringLiteral("</root>"));
    auto root = std::make_unique<Element>();
    std::vector<Element *> stack;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // The first start element, the wrapper, fills the preallocated root rather than a new
            // child.
            Element *element = root.get();
            if (!stack.empty()) {
                stack.back()->children.push_back(std::make_unique<Element>());
                element = stack.back()->children.back().get();
            }
            element->name = reader.name().toString();
            for (const auto &a : reader.attributes())
                element->attributes.insert(a.name().toString(), a.value().toString());
            stack.push_back(element);
        } else if (reader.isEndElement()) {
            stack.pop_back();
        } else if (reader.isCharacters()) {
            // Character data is added to every open element, which is how an element's text
            // includes its children's text.
            for (Element *open : stack)
                open->text += reader.text();
        }
    }
    // On a malformed fragment the tree built so far is still returned; on success error is set to
    // an empty string.
    if (error)
        *error = reader.hasError() ? reader.errorString() : QString();
    return root;
}

} // namespace brisola::test
