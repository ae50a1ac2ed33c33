/*
 * Writes a ChartScore as a MuseScore 3 XML score. A fixed header with style settings, one part and
 * one staff comes first. Then each bar becomes one Measure holding its Harmony elements and one
 * stemless slash note per beat. The whole document is built in a string stream and written in one
 * go. EngineFailure is thrown when the file cannot be written.
 */
#include "Audio.h"
#include "ChartScore.h"

#include <fstream>
#include <sstream>

namespace brisola::engine {

namespace {

// Escapes the four markup characters and drops control bytes other than tab, newlines included.
// Bytes from 0x20 upward, UTF-8 sequences among them, pass through unchanged. For example, "R&B"
// becomes "R&amp;B".
std::string xmlEscaped(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control characters are not allowed in XML 1.0.
            if (c >= 0x20 || c == '\t')
                out += static_cast<char>(c);
        }
    }
    return out;
}

// Maps the time signature's lower number to the duration of one beat, for example 8 in 6/8 gives
// "eighth". Any other value, 4 included, gives "quarter".
const char *durationName(int denominator)
{
    switch (denominator) {
    case 1:
        return "whole";
    case 2:
        return "half";
    case 8:
        return "eighth";
    case 16:
        return "16th";
    default:
        return "quarter";
    }
}

} // namespace

void writeMscx(const std::string &path, const ChartScore &score)
{
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<museScore version=\"3.02\">\n"
      << "  <programVersion>3.6.2</programVersion>\n  <Score>\n"
      << "    <LayerTag id=\"0\" tag=\"default\"></LayerTag>\n    <currentLayer>0</currentLayer>\n"
      << "    <Division>480</Division>\n    <Style>\n"
      << "      <chordSymbolAFontFace>Edwin</chordSymbolAFontFace>\n"
      << "      <defaultFontFace>Edwin</defaultFontFace>\n"
      << "      <Spatium>1.75</Spatium>\n    </Style>\n"
      << "    <showInvisible>1</showInvisible>\n    <showUnprintable>1</showUnprintable>\n"
      << "    <showFrames>1</showFrames>\n    <showMargins>0</showMargins>\n"
      << "    <metaTag name=\"workTitle\">" << xmlEscaped(score.title) << "</metaTag>\n"
      << "    <Part>\n      <Staff id=\"1\">\n        <StaffType group=\"pitched\">\n"
      << "          <name>stdNormal</name>\n        </StaffType>\n      </Staff>\n"
      << "      <trackName>Lead Sheet</trackName>\n      <Instrument>\n"
      << "        <longName>Lead Sheet</longName>\n        <trackName>Lead Sheet</trackName>\n"
      << "        <Channel>\n          <program value=\"0\"/>\n        </Channel>\n      </Instrument>\n"
      << "    </Part>\n    <Staff id=\"1\">\n"
      // An empty header frame: the application's branding fills it with the title.
      << "      <VBox>\n        <height>10</height>\n      </VBox>\n";
    const std::string beatType = durationName(score.denominator);
    for (std::size_t b = 0; b < score.bars.size(); ++b) {
        const ScoreBar &bar = score.bars[b];
        x << "      <Measure>\n";
        // A line break ends every barsPerLine-th bar except the last. With barsPerLine 4 and 10
        // bars, breaks follow bars 4 and 8.
        if ((b + 1) % static_cast<std::size_t>(score.barsPerLine) == 0 && b + 1 < score.bars.size())
            x << "        <LayoutBreak>\n          <subtype>line</subtype>\n        </LayoutBreak>\n";
        x << "        <voice>\n";
        // The key and time signature appear in the first measure only.
        if (b == 0) {
            x << "          <KeySig>\n            <accidental>" << score.fifths << "</accidental>\n";
            if (score.minor)
                x << "            <mode>minor</mode>\n";
            x << "          </KeySig>\n          <TimeSig>\n            <sigN>" << score.numerator
              << "</sigN>\n            <sigD>" << score.denominator << "</sigD>\n          </TimeSig>\n";
        }
        // Writes numerator beats per bar. Each beat's Harmony elements come before that beat's
        // slash, which anchors them to it. A chord whose beat is at or above the numerator is
        // never written.
        for (int beat = 0; beat < score.numerator; ++beat) {
            for (const ScoreChord &chord : bar.chords) {
                if (chord.beat != beat)
                    continue;
                x << "          <Harmony>\n";
                // A negative root or bass is omitted. That is the case for "N.C." and Nashville
                // chords, where only the name is set.
                if (chord.rootTpc >= 0)
                    x << "            <root>" << chord.rootTpc << "</root>\n";
                if (!chord.name.empty())
                    x << "            <name>" << xmlEscaped(chord.name) << "</name>\n";
                if (chord.bassTpc >= 0)
                    x << "            <base>" << chord.bassTpc << "</base>\n";
                x << "          </Harmony>\n";
            }
            // Slash rhythm: one slash notehead per beat on the middle line, without stems.
            x << "          <Chord>\n            <durationType>" << beatType << "</durationType>\n"
              << "            <noStem>1</noStem>\n            <Note>\n              <pitch>71</pitch>\n"
              << "              <tpc>19</tpc>\n              <head>slash</head>\n"
              << "              <fixed>1</fixed>\n              <fixedLine>4</fixedLine>\n"
              << "            </Note>\n          </Chord>\n";
        }
        x << "        </voice>\n      </Measure>\n";
    }
    x << "    </Staff>\n  </Score>\n</museScore>\n";
    // Truncates any earlier file and writes the finished text in binary mode. The stream state is
    // checked once, after the write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << x.str();
    if (!out)
        throw EngineFailure("The engine could not write its output files.");
}

} // namespace brisola::engine
