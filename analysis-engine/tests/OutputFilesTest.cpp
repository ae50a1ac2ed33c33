/*
 * Runs the full chart render on a synthesised song and checks the files it leaves in the output
 * folder: the tempo and chords files, the quality report, the score and the PDF. The RenderedChart
 * fixture writes the song to a WAV in a temporary folder and calls renderChart on it. It keeps
 * both the returned output paths and every progress report, so each test first calls render and
 * then reads from folder or outputs. The helpers parse only what the tests need. harmonySymbol
 * rebuilds a chord name from a score's Harmony element, and strokes pulls line segments out of the
 * PDF's content stream.
 */
#include "Audio.h"
#include "Jobs.h"
#include "SongSynth.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poppler/qt6/poppler-qt6.h>
#include <pugixml.hpp>

#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using namespace brisola::engine;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path &path)
{
    // Reads the whole file as raw bytes; a file that cannot be opened yields an empty string,
    // which the JSON parse calls then reject by throwing.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string tpcName(int tpc)
{
    // Keys are the numeric pitch codes stored in the score's root and base elements, running in
    // steps of a fifth from Fb to B#, so 14 is C and 15 is G.
    static const std::map<int, std::string> names = {
        {6, "Fb"},  {7, "Cb"},  {8, "Gb"},  {9, "Db"},  {10, "Ab"}, {11, "Eb"}, {12, "Bb"},
        {13, "F"},  {14, "C"},  {15, "G"},  {16, "D"},  {17, "A"},  {18, "E"},  {19, "B"},
        {20, "F#"}, {21, "C#"}, {22, "G#"}, {23, "D#"}, {24, "A#"}, {25, "E#"}, {26, "B#"}};
    auto it = names.find(tpc);
    // Any code outside 6..26 falls back to "C" rather than failing.
    return it == names.end() ? "C" : it->second;
}

// The symbol of a Harmony element as the application's score reader builds it.
std::string harmonySymbol(const pugi::xml_node &h)
{
    // A missing name element leaves the text empty, and std::stoi throws if root or base holds no
    // number.
    std::string text = h.child("name") ? h.child_value("name") : "";
    std::string bass = h.child("base") ? "/" + tpcName(std::stoi(h.child_value("base"))) : "";
    // A name that already starts with a letter name is the whole symbol; otherwise the spelled
    // root goes in front, so root 18 with name "m7" gives "Em7", and base 21 appends "/C#".
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'G')
        return text + bass;
    if (h.child("root"))
        return tpcName(std::stoi(h.child_value("root"))) + text + bass;
    return text + bass;
}

struct Stroke {
    double x0, y0, x1, y1, width;
};

// Stroked straight lines of an uncompressed content stream ("w", "m", "l", "S"), enough for our own PDF.
std::vector<Stroke> strokes(const std::string &pdf)
{
    // Numbers pile up as operands, and each operator token uses the last one or two of them and
    // then clears the pile, so operators not listed here just discard theirs. For example "2 w 10
    // 20 m 30 20 l S" yields one stroke from (10,20) to (30,20) of width 2.
    std::vector<Stroke> out;
    std::istringstream in(pdf);
    std::vector<double> numbers;
    // The width starts at 1 and carries over to later paths until the next "w".
    double width = 1, x = 0, y = 0;
    std::vector<std::pair<double, double>> path;
    std::string token;
    while (in >> token) {
        char *end = nullptr;
        double v = std::strtod(token.c_str(), &end);
        if (end && *end == '\0' && !token.empty()) {
            numbers.push_back(v);
            continue;
        }
        if (token == "w" && !numbers.empty())
            width = numbers.back();
        else if (token == "m" && numbers.size() >= 2) {
            x = numbers[numbers.size() - 2];
            y = numbers.back();
            // A moveto starts a fresh path, dropping any points that were never stroked.
            path = {{x, y}};
        } else if (token == "l" && numbers.size() >= 2)
            path.push_back({numbers[numbers.size() - 2], numbers.back()});
        else if (token == "S") {
            // A path of n points gives n-1 segments, and a lone moveto gives none.
            for (std::size_t i = 1; i < path.size(); ++i)
                out.push_back({path[i - 1].first, path[i - 1].second, path[i].first, path[i].second, width});
            path.clear();
        }
        numbers.clear();
    }
    return out;
}

// Roots count semitones above C, so the chords come out as G, Em7, C and D7, the symbols the tests
// look for.
synth::Song testSong()
{
    synth::SongSpec spec;
    spec.bpm = 112;
    spec.bars = 10;
    spec.progression = {{7, "maj"}, {4, "min7"}, {0, "maj"}, {2, "7"}};
    return synth::synthesise(spec);
}

class RenderedChart : public ::testing::Test {
protected:
    // Each call overwrites song.wav and the outputs in the same folder and clears statuses, so a
    // test may render twice and read only the second run's files. Progress arrives as (stage text,
    // fraction) pairs in call order.
    void render(const std::string &sheetType, const synth::Song &song, bool bass = false)
    {
        // A failed ASSERT here only returns from render; the calling test keeps running.
        ASSERT_TRUE(dir.isValid());
        folder = fs::path(dir.path().toStdString());
        auto audio = folder / "song.wav";
        synth::writeWavFile(audio.string(), song.interleaved(), song.sampleRate, 2);
        RenderOptions options{"Porch Song", sheetType, bass};
        statuses.clear();
        // The model directory comes from the build-time BZ_MODELS_DIR.
        outputs = renderChart(audio, folder, options, Models::load(BZ_MODELS_DIR),
                              [&](const std::string &s, double f) {
                                  statuses.push_back({s, f});
                              });
    }
    // The temporary folder lives as long as the fixture, so rendered files stay readable for the
    // whole test.
    QTemporaryDir dir;
    fs::path folder;
    RenderOutputs outputs;
    std::vector<std::pair<std::string, double>> statuses;
};

} // namespace

TEST_F(RenderedChart, writesTempoAndChordsFilesInTheApplicationsFormats)
{
    render("lead", testSong());
    auto metro = nlohmann::json::parse(readFile(folder / "metro.json"));
    ASSERT_TRUE(metro.is_object());
    EXPECT_TRUE(metro["duration"].is_number());
    ASSERT_TRUE(metro["beats"].is_array());
    // Ten bars at 112 bpm give well over 30 beats.
    ASSERT_GT(metro["beats"].size(), 30u);
    // Beat times must rise strictly, starting above -1.
    double previous = -1;
    for (const auto &b : metro["beats"]) {
        ASSERT_TRUE(b.is_object() && b["t"].is_number());
        EXPECT_GT(b["t"].get<double>(), previous);
        previous = b["t"].get<double>();
    }
    ASSERT_FALSE(metro["downbeats"].empty());
    EXPECT_TRUE(metro["downbeats"][0]["t"].is_number());
    ASSERT_EQ(metro["time_signatures"].size(), 1u);
    EXPECT_EQ(metro["time_signatures"][0]["signature"], "4/4");
    EXPECT_TRUE(metro["time_signatures"][0]["t"].is_number());

    // One "<seconds> <symbol>" line per change, in time order, starting on beats of the tempo file.
    std::istringstream chords(readFile(folder / "chords.txt"));
    std::string line;
    std::vector<std::string> symbols;
    previous = -1;
    while (std::getline(chords, line)) {
        auto space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        char *end = nullptr;
        double t = std::strtod(line.c_str(), &end);
        // The number must run exactly up to the first space, so "12.5 Em7" passes while "12.5x
        // Em7" fails.
        EXPECT_EQ(end, line.c_str() + space);
        EXPECT_GT(t, previous);
        previous = t;
        symbols.push_back(line.substr(space + 1));
    }
    ASSERT_GE(symbols.size(), 4u);
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), "G"), symbols.end());
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), "Em7"), symbols.end());
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), "D7"), symbols.end());

    auto quality = nlohmann::json::parse(readFile(folder / "quality.json"));
    EXPECT_EQ(quality["passed"], true);
    EXPECT_TRUE(quality["errors"].is_array());
    EXPECT_FALSE(statuses.empty());
    // Progress fractions never go down from one report to the next.
    for (std::size_t i = 1; i < statuses.size(); ++i)
        EXPECT_GE(statuses[i].second, statuses[i - 1].second);
    std::vector<std::string> stages;
    std::vector<double> beatStage;
    // Consecutive reports with the same text collapse into one stage, so the list records the
    // order in which stages begin; a stage that came back after another would appear twice and
    // fail the match.
    for (const auto &[text, fraction] : statuses) {
        if (stages.empty() || stages.back() != text)
            stages.push_back(text);
        if (text == "Finding the beat")
            beatStage.push_back(fraction);
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"Reading your audio", "Finding the beat",
                                                "Reading the chords", "Writing the chart", "Done"}));
    // The long beat stage moves on its way to the next one.
    ASSERT_GE(beatStage.size(), 5u);
    // The beat stage's first fraction is below its last, and it stays at or under 0.45, leaving
    // room for the later stages.
    EXPECT_LT(beatStage.front(), beatStage.back());
    EXPECT_LE(beatStage.back(), 0.45);
}

TEST_F(RenderedChart, writesAScoreTheChartReaderUnderstands)
{
    render("lead", testSong());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(outputs.mscx.c_str(), pugi::parse_full));
    // Only the measures of the first staff that has any are checked.
    auto measures = doc.select_nodes("(//Staff[Measure])[1]/Measure");
    auto metro = nlohmann::json::parse(readFile(folder / "metro.json"));
    ASSERT_GE(measures.size(), 9u);
    // As many bars as the tempo file's grid makes from the first downbeat on.
    std::size_t beatsFromDownbeat = 0;
    // Counts beats at or after the first downbeat, with 1 ms slack for rounding.
    for (const auto &b : metro["beats"])
        beatsFromDownbeat += b["t"].get<double>() >= metro["downbeats"][0]["t"].get<double>() - 0.001 ? 1 : 0;
    // The division rounds up, so 37 beats after the downbeat make 10 bars and a trailing partial
    // bar still counts.
    EXPECT_EQ(measures.size(), (beatsFromDownbeat + 3) / 4);
    auto first = measures[0].node();
    EXPECT_STREQ(first.select_node(".//TimeSig/sigN").node().child_value(), "4");
    EXPECT_STREQ(first.select_node(".//TimeSig/sigD").node().child_value(), "4");
    EXPECT_STREQ(first.select_node(".//KeySig/accidental").node().child_value(), "1"); // G major
    for (std::size_t i = 0; i < measures.size(); ++i) {
        bool lineBreak = measures[i].node().select_node(".//LayoutBreak[subtype='line']");
        // A line break ends every fourth bar except the last: with 10 bars only indices 3 and 7
        // carry one.
        EXPECT_EQ(lineBreak, (i + 1) % 4 == 0 && i + 1 < measures.size()) << i;
        EXPECT_EQ(measures[i].node().select_nodes("./voice/Chord").size(), 4u);
    }
    std::vector<std::string> symbols;
    for (const auto &h : doc.select_nodes("(//Staff[Measure])[1]/Measure/voice/Harmony"))
        symbols.push_back(harmonySymbol(h.node()));
    ASSERT_GE(symbols.size(), 8u);
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), "Em7"), symbols.end());
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), "D7"), symbols.end());
}

TEST_F(RenderedChart, writesNashvilleNumbersInTheKeyAndSlashBassWhenAsked)
{
    synth::SongSpec spec;
    spec.bpm = 100;
    spec.bars = 10;
    // In the key of D, D is 1, A over C# (root 9, bass 1) is 5/7 and B minor is 6m; the true bass
    // flag asks for slash bass.
    spec.progression = {{2, "maj"}, {9, "maj", 1}, {11, "min"}, {7, "maj"}};
    auto song = synth::synthesise(spec);
    render("nashville", song, true);
    pugi::xml_document doc;
    // Every Harmony in the document is read, on any staff.
    ASSERT_TRUE(doc.load_file(outputs.mscx.c_str()));
    std::vector<std::string> symbols;
    for (const auto &h : doc.select_nodes("//Harmony"))
        symbols.push_back(harmonySymbol(h.node()));
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), "1"), symbols.end());
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), "5/7"), symbols.end());
    EXPECT_NE(std::find(symbols.begin(), symbols.end(), "6m"), symbols.end());
    // chords.txt keeps letter names in a Nashville chart too, with the slash bass spelled out.
    EXPECT_NE(readFile(folder / "chords.txt").find(" A/C#\n"), std::string::npos);
}

TEST_F(RenderedChart, drawsALeadSheetPdfWithStavesBarLinesAndChordText)
{
    render("lead", testSong());
    std::unique_ptr<Poppler::Document> pdf =
        Poppler::Document::load(QString::fromStdString(outputs.pdf.string()));
    ASSERT_TRUE(pdf);
    ASSERT_GE(pdf->numPages(), 1);
    std::unique_ptr<Poppler::Page> page = pdf->page(0);
    // An empty rectangle asks for the text of the whole page.
    QString text = page->text(QRectF());
    EXPECT_TRUE(text.contains("Porch Song"));
    EXPECT_TRUE(text.contains("Em7"));
    EXPECT_TRUE(text.contains(QChar(0xE101))) << "slash noteheads in the text layer";

    // Staff lines: long thin horizontal strokes in fives; bar lines: thicker verticals spanning a staff.
    auto lines = strokes(readFile(outputs.pdf));
    std::vector<Stroke> horizontal, vertical;
    for (const auto &s : lines) {
        // Near-flat strokes longer than 20 units count as staff lines; strokes whose x varies by
        // under 0.6 are bar-line candidates.
        if (std::abs(s.y0 - s.y1) < 0.4 && std::abs(s.x1 - s.x0) > 20)
            horizontal.push_back(s);
        if (std::abs(s.x0 - s.x1) < 0.6)
            vertical.push_back(s);
    }
    ASSERT_GE(horizontal.size(), 15u);
    // At least 15 lines in multiples of five means three or more complete five-line staves.
    EXPECT_EQ(horizontal.size() % 5, 0u);
    // The first staff line's thickness is the reference: a bar line must be over 1.6 times as
    // thick and 24 units tall within 0.5.
    double staffWidth = horizontal[0].width;
    int barLines = 0;
    for (const auto &v : vertical)
        if (v.width > 1.6 * staffWidth && std::abs(std::abs(v.y1 - v.y0) - 24) < 0.5)
            ++barLines;
    EXPECT_GE(barLines, 10 + 3);
}

TEST_F(RenderedChart, failsQualityWithAPlainReasonForSilenceAndStillWritesTheFiles)
{
    synth::Song silent;
    silent.sampleRate = 22050;
    // Eight seconds of zeros at 22050 Hz, the same in both channels.
    silent.left.assign(22050 * 8, 0.0f);
    silent.right = silent.left;
    render("lead", silent);
    EXPECT_TRUE(fs::exists(outputs.pdf));
    EXPECT_TRUE(fs::exists(outputs.mscx));
    auto quality = nlohmann::json::parse(readFile(folder / "quality.json"));
    EXPECT_EQ(quality["passed"], false);
    ASSERT_EQ(quality["errors"].size(), 1u);
    EXPECT_EQ(quality["errors"][0], "The recording is silent.");

    synth::Song shortSong = testSong();
    // Cutting the song to its first three seconds gives a different failure, whose message must
    // mention "too short".
    shortSong.left.resize(22050 * 3);
    shortSong.right.resize(22050 * 3);
    render("lead", shortSong);
    // Read again from the same folder, which now holds the second run's report.
    quality = nlohmann::json::parse(readFile(folder / "quality.json"));
    EXPECT_EQ(quality["passed"], false);
    EXPECT_NE(quality["errors"][0].get<std::string>().find("too short"), std::string::npos);
}

TEST(RenderChart, refusesAFileThatIsNotAudio)
{
    QTemporaryDir dir;
    fs::path folder(dir.path().toStdString());
    // Plain text under an audio file name; renderChart must throw EngineFailure, and default
    // options are enough for that.
    std::ofstream(folder / "notes.mp3") << "this is not audio";
    EXPECT_THROW(renderChart(folder / "notes.mp3", folder, {}, Models::load(BZ_MODELS_DIR),
                             [](const std::string &, double) {}),
                 EngineFailure);
}
