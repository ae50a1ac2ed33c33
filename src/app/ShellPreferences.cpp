/*
 * Reads and writes the shell's boolean flags through a fresh QSettings for each call, so this
 * object caches nothing. Each setter reads the old value, writes and syncs, then emits its change
 * signal only when the value actually differed.
 */
#include "app/ShellPreferences.h"

#include <QSettings>
#include <QVariant>

namespace brisola {

bool ShellPreferences::readFlag(const QString &key)
{
    const QVariant value = QSettings().value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The INI backend gives every value back as text; only its boolean spelling counts.
    if (value.typeId() == QMetaType::QString)
        return value.toString() == QLatin1String("true");
    // A missing key or any other stored type reads as false; an integer 1 is false too.
    return false;
}

void ShellPreferences::writeFlag(const QString &key, bool value)
{
    QSettings settings;
    settings.setValue(key, value);
    // Flushes to permanent storage now rather than at some later point.
    settings.sync();
}

bool ShellPreferences::betaTourCompleted() const
{
    return readFlag(QString::fromLatin1(tourCompletedKey));
}

void ShellPreferences::setBetaTourCompleted(bool completed)
{
    const bool before = betaTourCompleted();
    writeFlag(QString::fromLatin1(tourCompletedKey), completed);
    // Writing the same value again emits nothing.
    if (before != completed)
        emit betaTourCompletedChanged();
}

bool ShellPreferences::sidebarHidden() const
{
    return readFlag(QString::fromLatin1(sidebarHiddenKey));
}

void ShellPreferences::setSidebarHidden(bool hidden)
{
    const bool before = sidebarHidden();
    writeFlag(QString::fromLatin1(sidebarHiddenKey), hidden);
    if (before != hidden)
        emit sidebarHiddenChanged();
}

bool ShellPreferences::reduceMotion() const
{
    return readFlag(QString::fromLatin1(reduceMotionKey));
}

void ShellPreferences::setReduceMotion(bool on)
{
    const bool before = reduceMotion();
    writeFlag(QString::fromLatin1(reduceMotionKey), on);
    if (before != on)
        emit reduceMotionChanged();
}

} // namespace brisola
