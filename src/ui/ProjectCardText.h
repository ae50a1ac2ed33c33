#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The texts of a project folder card.
class ProjectCardText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // "1 transcription", else "<n> transcriptions" (0 included).
    Q_INVOKABLE static QString countText(qint64 transcriptionCount);
    // "In progress" when the folder holds transcriptions, else "No transcriptions".
    Q_INVOKABLE static QString badgeText(qint64 transcriptionCount);
};

} // namespace brisola
