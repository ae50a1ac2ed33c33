#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// The multipart/form-data body of an engine job: the text fields, then one file part, then the
// closing boundary line. Every line ends in CR LF.
namespace brisola::Multipart {

using Fields = std::vector<std::pair<QString, QString>>;

// Everything before the file's bytes: the text parts and the file part's header lines.
QByteArray head(const QString &boundary, const Fields &fields, const QString &fileName,
                const QString &fileField);

// Everything after the file's bytes: CR LF and the closing boundary line.
QByteArray tail(const QString &boundary);

// head + fileData + tail.
QByteArray body(const QString &boundary, const Fields &fields, const QString &fileName,
                const QString &fileField, const QByteArray &fileData);

// A name as written between the double quotes of a disposition line: a double quote, CR or LF
// would end the quoted text or the header early, so they are percent-encoded; the rest is UTF-8.
QByteArray quotedName(const QString &name);

} // namespace brisola::Multipart
