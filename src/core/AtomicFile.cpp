#include "core/AtomicFile.h"

#include <QSaveFile>

namespace brisola {

QString writeFileAtomically(const QString &path, const QByteArray &bytes,
                            QFileDevice::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (permissions && !file.setPermissions(permissions)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    // A short write can sit in QFileDevice's buffer unnoticed, and commit() then renames a
    // truncated file into place (disk full, file size limit); flushing surfaces the failure.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason.isEmpty() ? QStringLiteral("the file could not be written") : reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace brisola
