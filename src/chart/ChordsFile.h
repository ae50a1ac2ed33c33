#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace brisola {

// The engine's chords file ("chords.txt"): UTF-8 text, one "time symbol" entry a line. The chart
// document store places its entries on beats; the library takes the key from its first chord.
// Both read lines and pieces through these functions so that they agree on every file.
namespace ChordsFile {

struct Entry {
    std::optional<double> time; // seconds; absent when the line held one token or no readable time
    QString symbol;

    bool operator==(const Entry &) const = default;
};

struct LinePieces {
    QString first;               // the first run of non-white-space characters
    std::optional<QString> rest; // everything after the white space that ends it; absent when empty

    bool operator==(const LinePieces &) const = default;
};

// The file's text; none when it cannot be read, is no regular file or larger than the chords file
// limit, or is not valid UTF-8.
std::optional<QString> readText(const QString &path);

// Lines at every newline character (LF, CR, CR LF as one, VT, FF, NEL, U+2028, U+2029); empty
// lines are dropped.
QStringList splitLines(QStringView text);

// Leading white space skipped, then cut after the first token at the one white-space character
// that ends it. None for a line of white space only.
std::optional<LinePieces> splitLine(QStringView line);

// "m:s" (both numbers) or plain seconds, each number read whole by the C library in the C locale.
std::optional<double> parseTime(QStringView text);

// Every entry line of the text, in file order.
std::vector<Entry> parseEntries(QStringView text);

// The entries of a file; none for a file that cannot be read or is not valid UTF-8.
std::vector<Entry> readEntries(const QString &path);

// "No Chord" in any letter case: an entry that occupies its place but adds no chord.
bool isNoChord(QStringView symbol);

} // namespace ChordsFile
} // namespace brisola
