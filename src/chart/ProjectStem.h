#pragma once

#include <QString>
#include <QUrl>

namespace brisola {

// One separated stem of a project: a named audio file. Its identity is its name.
struct ProjectStem {
    QString name{}; // "vocals", "drums", "bass" or "other" when listed from a project
    QUrl url{};     // local file URL of the stem's audio

    QString id() const { return name; }

    // Icon resource name for a stem name, compared exactly ("Vocals" gives "music").
    static QString iconResource(const QString &stemName);

    friend bool operator==(const ProjectStem &, const ProjectStem &) = default;
};

} // namespace brisola
