#pragma once

#include "chart/BrizProject.h"
#include "chart/ChartDocument.h"
#include "chart/DetectedBeatGrid.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace brisola {

// The one reader and writer of a project's chart document file ("chart.brizchart") and its
// backup ("chart.brizchart.bak"). Creates the document from the engine's score, tempo file and
// chords file when the project has none yet.
namespace ChartDocumentStore {

// The largest chart document file the store reads.
inline constexpr qint64 kFileLimit = 64 * 1024 * 1024;

// The project's chartDocumentURL, else "chart.brizchart" in its folder.
QUrl documentURL(const BrizProject &project);
// The location with ".bak" added.
QString backupPath(const QString &path);

// Loads (migrating a version-1 file once) or builds and saves a new document. None only when the
// project has no document file and names no score, chords file or tempo file. Sources that would
// make a chart larger than a chart may be throw ChartSizeError, and nothing is written.
std::optional<ChartDocument> loadOrCreate(const BrizProject &project);

// Reads the file, falling back to the backup when the file fails for any reason. Throws the
// file's error (no backup) or the backup's error; ChartDocumentError for a future version.
ChartDocument load(const QUrl &location);

// Throws ChartSizeError when the document holds more bars, beats or chords in a bar than a chart
// may.
void checkSize(const ChartDocument &document);

// Throws ChartSizeError for a document larger than a chart may be, before any file is touched.
// Keeps the previous file as the backup, stamps updatedAt on a copy and replaces the file
// atomically. The caller's document is not changed.
void save(const ChartDocument &document, const QUrl &location);

// The bytes of a document file read and version-checked: throws ChartCodingError or
// ChartDocumentError.
ChartDocument decode(const QByteArray &bytes);

// Adds the score's lyric syllables to a version-1 document and raises it to version 2; returns
// whether it migrated.
bool migrateLyrics(ChartDocument &document, const BrizProject &project);

// The one-bar grid (0 ... 2 s, four beats) given to a chords-only chart without a BPM.
DetectedBeatGrid fallbackGrid();

} // namespace ChartDocumentStore
} // namespace brisola
