#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The shell's two stored flags, in the user's preferences (QSettings). Every read goes to the
// settings, so a value written elsewhere is seen; a stored value that is not a boolean reads as false.
class ShellPreferences : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool betaTourCompleted READ betaTourCompleted WRITE setBetaTourCompleted NOTIFY
                   betaTourCompletedChanged)
    Q_PROPERTY(bool sidebarHidden READ sidebarHidden WRITE setSidebarHidden NOTIFY sidebarHiddenChanged)

public:
    static constexpr const char tourCompletedKey[] = "beta.tour.completed.v1";
    static constexpr const char sidebarHiddenKey[] = "workspace.sidebar.hidden";

    using QObject::QObject;

    bool betaTourCompleted() const;
    void setBetaTourCompleted(bool completed);
    bool sidebarHidden() const;
    void setSidebarHidden(bool hidden);

    // The stored flag under `key`: true only for a stored boolean true (or its text form "true").
    static bool readFlag(const QString &key);

signals:
    void betaTourCompletedChanged();
    void sidebarHiddenChanged();

private:
    static void writeFlag(const QString &key, bool value);
};

} // namespace brisola
