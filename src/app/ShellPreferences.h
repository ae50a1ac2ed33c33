#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisola {

// The shell's stored flags, in the user's preferences (QSettings). Every read goes to the
// settings, so a value written elsewhere is seen; a stored value that is not a boolean reads as false.
class ShellPreferences : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool betaTourCompleted READ betaTourCompleted WRITE setBetaTourCompleted NOTIFY
                   betaTourCompletedChanged)
    Q_PROPERTY(bool sidebarHidden READ sidebarHidden WRITE setSidebarHidden NOTIFY sidebarHiddenChanged)
    // The desktop has no shared switch for it, so it is the application's own, off until set.
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

public:
    static constexpr const char tourCompletedKey[] = "beta.tour.completed.v1";
    static constexpr const char sidebarHiddenKey[] = "workspace.sidebar.hidden";
    static constexpr const char reduceMotionKey[] = "accessibility.reduceMotion";

    using QObject::QObject;

    bool betaTourCompleted() const;
    void setBetaTourCompleted(bool completed);
    bool sidebarHidden() const;
    void setSidebarHidden(bool hidden);
    bool reduceMotion() const;
    void setReduceMotion(bool on);

    // The stored flag under `key`: true only for a stored boolean true (or its text form "true").
    static bool readFlag(const QString &key);

signals:
    void betaTourCompletedChanged();
    void sidebarHiddenChanged();
    void reduceMotionChanged();

private:
    static void writeFlag(const QString &key, bool value);
};

} // namespace brisola
