#pragma once

#include <QFont>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

namespace brisola {

// One face of a registered font file, as fontconfig describes it.
struct FontFace {
    QString postScriptName;
    QString family;
    int weight = 400; // OpenType weight, 100 ... 900 (QFont::Weight uses the same scale)
    bool italic = false;
    bool operator==(const FontFace &) const = default;
};

// Qt cannot look a font up by PostScript name, so this registry remembers the faces of every font
// file it registers with Qt (a variable font contributes its named instances) and turns a
// PostScript name back into a QFont of that family, weight and slant.
class FontRegistry {
public:
    FontRegistry() = default;
    FontRegistry(const FontRegistry &) = delete;
    FontRegistry &operator=(const FontRegistry &) = delete;

    // The registry of this process, which FontLoader fills at start-up.
    static FontRegistry &shared();

    // Registers the file with Qt for this process and records its faces. False when Qt refuses
    // the file (missing, corrupt); nothing is recorded then.
    bool addFontFile(const QString &path);

    std::optional<FontFace> face(const QString &postScriptName) const;
    std::optional<QFont> font(const QString &postScriptName, double pointSize) const;
    QStringList postScriptNames() const;

    // The faces fontconfig finds in a font file (named instances of a variable font included).
    static QList<FontFace> queryFile(const QString &path);

private:
    mutable QMutex m_mutex;
    QHash<QString, FontFace> m_faces;
};

} // namespace brisola
