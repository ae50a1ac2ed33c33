/*
 * Copies a chart PDF into a chosen folder by writing a hidden temporary file beside the target,
 * then renaming it over the target once every byte has been flushed. Each failure is thrown as
 * ChartExportError with a message for the user. A throw before the rename lets the temporary
 * file's destructor remove the partial copy.
 */
#include "library/ChartPDFExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace brisola {

namespace {

bool sameFile(const QString &a, const QString &b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    // The same device and inode means the same file, even when it is reached through another path
    // or a hard link. A failed stat counts as two different files.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

[[noreturn]] void fail(const QString &text)
{
    throw ChartExportError(text);
}

} // namespace

void exportChartPDF(const QString &pdfPath, const QString &folder)
{
    const QFileInfo source(pdfPath);
    const QString name = source.fileName();
    if (!source.isFile())
        fail(QStringLiteral("The chart PDF “%1” could not be found.").arg(name));
    const QFileInfo target(QDir(folder).filePath(name));
    if (target.isDir())
        fail(QStringLiteral("“%1” could not be saved because a folder of that name is in the chosen folder.")
                 .arg(name));
    // Exporting into the project's own folder would replace the PDF by itself.
    if (target.exists() && sameFile(source.filePath(), target.filePath()))
        return;

    QFile input(source.filePath());
    if (!input.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The chart PDF “%1” could not be read: %2.").arg(name, input.errorString()));
    // The temporary file is created in the target folder so the final rename stays within one
    // filesystem, where it replaces the target in a single step.
    QTemporaryFile output(QDir(folder).filePath(QLatin1Char('.') + name + QStringLiteral(".XXXXXX")));
    if (!output.open())
        fail(QStringLiteral("“%1” could not be saved in “%2”: %3.")
                 .arg(name, QDir::toNativeSeparators(folder), output.errorString()));
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(1 << 20);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            fail(QStringLiteral("The chart PDF “%1” could not be read: %2.").arg(name, input.errorString()));
        if (output.write(chunk) != chunk.size())
            fail(QStringLiteral("“%1” could not be saved: %2.").arg(name, output.errorString()));
    }
    if (!output.flush())
        fail(QStringLiteral("“%1” could not be saved: %2.").arg(name, output.errorString()));
    // Sets the temporary file to owner read-write and read-only for group and others; the file
    // keeps these permissions after the rename.
    output.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(output.fileName()).constData(),
                    QFile::encodeName(target.filePath()).constData()) != 0)
        fail(QStringLiteral("“%1” could not be saved: %2.")
                 .arg(name, QString::fromLocal8Bit(std::strerror(errno))));
    // This is done only after a successful rename, so that the destructor does not delete the file
    // that now sits at the target path.
    output.setAutoRemove(false);
}

} // namespace brisola
