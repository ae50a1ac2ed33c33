/*
 * Registers font files with Qt and records, for each PostScript name, the family, weight and slant
 * that fontconfig reports, so that a name can later be turned back into a QFont. queryFile reads a
 * file's faces and named instances and adds generated aliases for the instances. addFontFile calls
 * it only after Qt accepts the file, then stores the results under a mutex. face, font and
 * postScriptNames read that map under the same mutex, so registration and lookup may run on
 * different threads.
 */
#include "render/FontRegistry.h"

#include <QFile>
#include <QFontDatabase>
#include <QMutexLocker>

#include <fontconfig/fontconfig.h>

namespace brisola {

FontRegistry &FontRegistry::shared()
{
    // A function-local static, created on the first call and shared by every caller for the rest
    // of the process.
    static FontRegistry registry;
    return registry;
}

namespace {

QString patternString(FcPattern *pattern, const char *object)
{
    FcChar8 *value = nullptr;
    // Only the first value of the object is read; an absent, differently typed or null value gives
    // an empty text, and queryFile skips any face whose names are empty.
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(value));
}

std::optional<double> patternNumber(FcPattern *pattern, const char *object)
{
    FcValue value;
    if (FcPatternGet(pattern, object, 0, &value) != FcResultMatch)
        return std::nullopt;
    // Integers are widened so weight and slant can be read whichever numeric type the pattern
    // stores; an FC_WEIGHT stored as the integer 200 becomes 200.0.
    if (value.type == FcTypeInteger)
        return double(value.u.i);
    if (value.type == FcTypeDouble)
        return value.u.d;
    return std::nullopt; // a variable font's default pattern holds a range
}

QString withoutSpaces(QString text)
{
    // remove() edits the by-value copy and returns it, so "Extra Bold" yields "ExtraBold" for use
    // in generated names.
    return text.remove(QLatin1Char(' '));
}

} // namespace

QList<FontFace> FontRegistry::queryFile(const QString &path)
{
    // Keeps each face with its raw FC_INDEX and style, which the alias pass below still needs
    // after the font set is destroyed.
    struct Found {
        FontFace face;
        int index;
        QString style;
    };
    QList<Found> found;
    const QByteArray file = QFile::encodeName(path);
    FcFontSet *set = FcFontSetCreate();
    // Without a set nothing can be queried, so the file reports no faces.
    if (!set)
        return {};
    // id -1 asks for every face of the file and, for a variable font, its named instances.
    FcFreeTypeQueryAll(reinterpret_cast<const FcChar8 *>(file.constData()), -1, nullptr, nullptr, set);
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern *pattern = set->fonts[i];
        FontFace face;
        face.postScriptName = patternString(pattern, FC_POSTSCRIPT_NAME);
        face.family = patternString(pattern, FC_FAMILY);
        // A face without both names can neither be looked up nor turned into a QFont, so it is
        // dropped.
        if (face.postScriptName.isEmpty() || face.family.isEmpty())
            continue;
        // Fontconfig's weight scale is mapped to OpenType, rounded to the nearest integer and
        // clamped to 1..1000, so fontconfig's bold value 200 becomes 700; a missing or range
        // weight leaves the default 400.
        if (const auto weight = patternNumber(pattern, FC_WEIGHT))
            face.weight = qBound(1, int(FcWeightToOpenTypeDouble(*weight) + 0.5), 1000);
        // Any slant other than roman, oblique included, counts as italic; a missing slant leaves
        // the face upright.
        if (const auto slant = patternNumber(pattern, FC_SLANT))
            face.italic = int(*slant) != FC_SLANT_ROMAN;
        int index = 0;
        // When the pattern has no FC_INDEX the 0 set above stays, so the face is treated as the
        // default instance of face 0.
        FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
        found.append({face, index, patternString(pattern, FC_STYLE)});
    }
    // Everything needed has already been copied into QStrings, so the set and its patterns can be
    // freed here.
    FcFontSetDestroy(set);

    QList<FontFace> faces;
    // Keeps the first face for each PostScript name; later duplicates are dropped, including
    // aliases that match a name already present.
    auto add = [&faces](const FontFace &face) {
        for (const FontFace &known : std::as_const(faces)) {
            if (known.postScriptName == face.postScriptName)
                return;
        }
        faces.append(face);
    };
    QHash<int, QString> defaultNames; // face index -> PostScript name of its default instance
    for (const Found &f : std::as_const(found)) {
        add(f.face);
        // FC_INDEX keeps the named-instance number in its upper 16 bits and the face number in its
        // lower 16; upper bits of zero mark the default instance, so index 2 records the default
        // name of face 2.
        if ((f.index >> 16) == 0)
            defaultNames.insert(f.index & 0xFFFF, f.face.postScriptName);
    }
    // Named instances without a PostScript name of their own get generated ones from fontconfig
    // ("Sora_700wght"); other platforms name them "<family>-<style>" or "<default name>_<style>",
    // which is what documents ask for, so both are recorded as well.
    for (const Found &f : std::as_const(found)) {
        // Only named instances that have a style get aliases; a default instance, or an instance
        // without a style, keeps just its own name.
        if ((f.index >> 16) == 0 || f.style.isEmpty())
            continue;
        FontFace alias = f.face;
        // For family "Sora" and style "Semi Bold" this alias is "Sora-SemiBold".
        alias.postScriptName = withoutSpaces(f.face.family) + QLatin1Char('-') + withoutSpaces(f.style);
        add(alias);
        // The default instance is looked up by the lower 16 bits, so instance 0x00030001 finds the
        // default name of face 1; a face with no recorded default instance gets no second alias.
        const QString defaultName = defaultNames.value(f.index & 0xFFFF);
        if (!defaultName.isEmpty()) {
            // If the default instance is named "Face-Regular", style "Semi Bold" gives the second
            // alias "Face-Regular_SemiBold".
            alias.postScriptName = defaultName + QLatin1Char('_') + withoutSpaces(f.style);
            add(alias);
        }
    }
    // Fontconfig's own names come first, in the set's order, followed by the aliases.
    return faces;
}

bool FontRegistry::addFontFile(const QString &path)
{
    // Qt is asked first, so a file Qt cannot load records no faces even if fontconfig could read
    // it.
    if (QFontDatabase::addApplicationFont(path) < 0)
        return false;
    // The fontconfig query runs outside the lock, so only the updates to the map are serialized.
    const QList<FontFace> faces = queryFile(path);
    QMutexLocker lock(&m_mutex);
    for (const FontFace &face : faces) {
        // The first file to name a face keeps it, as the platform's own lookup would.
        if (!m_faces.contains(face.postScriptName))
            m_faces.insert(face.postScriptName, face);
    }
    // True even when every face was already known and nothing new was recorded.
    return true;
}

std::optional<FontFace> FontRegistry::face(const QString &postScriptName) const
{
    QMutexLocker lock(&m_mutex);
    // Hands back a copy taken under the lock, so later registrations do not change what the caller
    // holds.
    const auto it = m_faces.constFind(postScriptName);
    if (it == m_faces.cend())
        return std::nullopt;
    return *it;
}

std::optional<QFont> FontRegistry::font(const QString &postScriptName, double pointSize) const
{
    const auto found = face(postScriptName);
    if (!found)
        return std::nullopt;
    // The QFont is built from the family plus weight and slant, and Qt's matching picks the face;
    // the PostScript name itself is never passed to Qt.
    QFont font(found->family);
    font.setWeight(QFont::Weight(found->weight));
    font.setItalic(found->italic);
    font.setPointSizeF(pointSize);
    return font;
}

QStringList FontRegistry::postScriptNames() const
{
    QMutexLocker lock(&m_mutex);
    // Sorted so the order of the list does not depend on the iteration order of the hash.
    QStringList names = m_faces.keys();
    names.sort();
    return names;
}

} // namespace brisola
