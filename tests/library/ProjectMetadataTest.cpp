/*
 * Checks ProjectScanner::metadata, which takes an optional tempo JSON file, an optional chords
 * text file and an optional score, and from them gives duration, bpm and key. Each table row
 * writes only the files it has into a fresh TestHome and compares all three fields, with "--" as
 * the key when none can be found. Tempo comes from mean beat spacing, or failing that from
 * downbeat spacing times the signature's beats per bar; the key comes from the first real chord,
 * moved onto a score's key signature when one is given.
 */
#include "library/ProjectScanner.h"

#include "LibraryTestSupport.h"
#include "TestHome.h"

using namespace brisola;
using namespace brisola::test;

namespace {

struct Case {
    const char *name;
    // nullopt means metadata receives no path at all, which is not the same as passing an empty
    // file.
    std::optional<QByteArray> metro;  // none: no tempo file given
    std::optional<QByteArray> chords; // none: no chords file given
    // nullopt here means metadata must report no value for that field.
    std::optional<double> duration;
    std::optional<std::int64_t> bpm;
    const char *key;
};

} // namespace

TEST(ProjectMetadata, readsDurationTempoAndKeyFromTheEngineFiles)
{
    // A named nullopt keeps the table rows short.
    const std::nullopt_t none = std::nullopt;
    const Case cases[] = {
        // Tempo from the mean beat interval, rounded half away from zero.
        {"quarter-second beats", R"({"beats":[{"t":0},{"t":0.5},{"t":1.0},{"t":1.5}]})", none, none, 120,
         "--"},
        {"0.6 s beats", R"({"beats":[{"t":0},{"t":0.6},{"t":1.2}]})", none, none, 100, "--"},
        {"mean giving 90.5", R"({"beats":[{"t":0},{"t":0.6629834254143646}]})", none, none, 91, "--"},
        {"unsorted times lose their backward step", R"({"beats":[{"t":0},{"t":0.5},{"t":0.2},{"t":0.7}]})",
         none, none, 120, "--"},
        // Beat lists must be objects with a numeric "t".
        {"plain-number beats", R"({"beats":[0,0.5,1.0]})", none, none, none, "--"},
        {"mixed beats", R"({"beats":[{"t":0},0.5,{"t":1.0}]})", none, none, none, "--"},
        {"text times", R"({"beats":[{"t":"0"},{"t":"0.5"}]})", none, none, none, "--"},
        {"single beat", R"({"beats":[{"t":3}]})", none, none, none, "--"},
        // Downbeats times beats per bar when the beats give nothing.
        {"downbeats in 4/4", R"({"beats":[0,1],"downbeats":[{"t":0},{"t":2},{"t":4}],
            "time_signatures":[{"signature":"4/4"}]})",
         none, none, 120, "--"},
        {"downbeats in x/4", R"({"downbeats":[{"t":0},{"t":2}],"time_signatures":[{"signature":"x/4"}]})",
         none, none, 120, "--"},
        {"downbeats in 6/8", R"({"downbeats":[{"t":0},{"t":2}],"time_signatures":[{"signature":"6/8"}]})",
         none, none, 180, "--"},
        {"downbeats without signatures", R"({"downbeats":[{"t":0},{"t":2}]})", none, none, 120, "--"},
        // A "0/4" signature would give tempo 0: no tempo is shown instead.
        {"downbeats in 0/4", R"({"downbeats":[{"t":0},{"t":2}],"time_signatures":[{"signature":"0/4"}]})",
         none, none, none, "--"},
        {"negative signature", R"({"downbeats":[{"t":0},{"t":2}],"time_signatures":[{"signature":"-3/4"}]})",
         none, none, none, "--"},
        {"huge signature",
         R"({"downbeats":[{"t":0},{"t":2}],"time_signatures":[{"signature":"99999999999999999/4"}]})", none,
         none, none, "--"},
        {"beats a microsecond apart", R"({"beats":[{"t":0},{"t":1e-300}]})", none, none, none, "--"},
        // "initial" holds the payload; the duration may sit at the top level.
        {"initial payload, top-level duration",
         R"({"duration":200.25,"initial":{"beats":[{"t":0},{"t":1}]}})", none, 200.25, 60, "--"},
        {"payload duration wins", R"({"duration":1,"initial":{"duration":2}})", none, 2.0, none, "--"},
        {"duration as text", R"({"duration":"200"})", none, none, none, "--"},
        // The file is read in one pass: a repeated key keeps its last value, and only the payload's
        // own keys count.
        {"repeated key", R"({"beats":[{"t":0},{"t":2}],"beats":[{"t":0},{"t":0.5}]})", none, none, 120, "--"},
        {"initial replaced by a number",
         R"({"initial":{"beats":[{"t":0},{"t":2}]},"initial":3,"beats":[{"t":0},{"t":0.5}]})", none, none,
         120, "--"},
        {"nested lists and odd times",
         R"({"x":{"beats":[{"t":0},{"t":0.5}]},"beats":[{"t":0},{"t":1},{"t":[2]},{"t":true},{"t":2,"t":"3"}],
            "duration":true})",
         none, 1.0, 60, "--"},
        {"first signature, its last text",
         R"({"downbeats":[{"t":0},{"t":2}],"time_signatures":[{"signature":"3/4","signature":"6/8"},{"signature":"2/4"}]})",
         none, none, 180, "--"},
        {"signature list with a number",
         R"({"downbeats":[{"t":0},{"t":2}],"time_signatures":[{"signature":"3/4"},1]})", none, none, 120,
         "--"},
        {"trailing text", R"({"beats":[{"t":0},{"t":0.5}]} x)", none, none, none, "--"},
        {"not JSON", "{beats", none, none, none, "--"},
        {"array at the top", "[1,2]", none, none, none, "--"},
        // Keys: the first real chord's root and mode; a key is never a chord quality.
        {"no chord then slash chord", none, "0.00 No Chord\n1.52 Am7/G\n", none, none, "Am"},
        {"dominant seventh", none, "0 D7\n", none, none, "D"},
        {"half-diminished", none, "0 Bbm7b5\n", none, none, "Bbm"},
        {"major seventh is no minor", none, "0 Cmaj7\n", none, none, "C"},
        {"min and dash spellings", none, "0 Gmin7\n", none, none, "Gm"},
        {"sharp with dash", none, "0 C#-7\n", none, none, "C#m"},
        {"no note name", none, "0 N.C.\n", none, none, "--"},
        {"bracketed addition", none, "2.10 C(add9)\n", none, none, "C"},
        {"tab separator", none, "0.0\tNo Chord\n0.5\tF#m\n", none, none, "F#m"},
        {"CR LF line ends", none, "0.00 No Chord\r\n1.00 Bb/D\r\n", none, none, "Bb"},
        {"CR line ends", none, "0.00 No Chord\r1.00 Bb/D\r", none, none, "Bb"},
        {"blank lines and lone token", none, "\n\n   \nEb7\n", none, none, "Eb"},
        {"only no chord", none, "0 No Chord\n1 No Chord\n", none, none, "--"},
        {"slash at the start gives no key", none, "0 /G\n", none, none, "--"},
        {"not UTF-8", none, QByteArray("0 C\xff\n"), none, none, "--"},
        {"cut inside a character", none, QByteArray("0 C\n1 D\xc3"), none, none, "--"},
        {"both files", R"({"duration":3.5,"beats":[{"t":0},{"t":0.75}]})", "0 D\n", 3.5, 80, "D"},
    };
    // SCOPED_TRACE puts the row name into any failure, since every row runs in the same test.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home for each row keeps one row's files from being read by the next.
        const TestHome home;
        std::optional<QString> metroPath;
        std::optional<QString> chordsPath;
        if (c.metro) {
            // The files are passed to metadata by path, so these names only need to be written
            // where the paths point.
            metroPath = QDir(home.path()).filePath(QStringLiteral("x Metro.json"));
            writeFile(*metroPath, *c.metro);
        }
        if (c.chords) {
            chordsPath = QDir(home.path()).filePath(QStringLiteral("x Chords.txt"));
            writeFile(*chordsPath, *c.chords);
        }
        // A 0.5 s beat spacing gives 60 / 0.5 = 120 bpm, and 0.6 s gives 100. The row spaced
        // 0.6629834254143646 s gives 90.5, which rounds to 91. In the unsorted row the steps 0.5,
        // -0.3 and 0.5 lose the backward one, leaving a mean of 0.5 and 120. Downbeats 2 s apart
        // in 6/8 give 60 / 2 * 6 = 180. With no usable signature, such as x/4, none at all, or a
        // list holding a number, four beats per bar are used, giving 120 rather than the 90 that
        // 3/4 would give.
        const ProjectMetadata meta = ProjectScanner::metadata(metroPath, chordsPath);
        // A text duration gives none, while the boolean true in the nested-lists row is expected
        // to read as 1.0.
        EXPECT_EQ(meta.duration, c.duration);
        // In the nested-lists row only t values 0 and 1 are numbers: [2], true and the repeated t
        // whose last value is text all drop out, so a 1 s step gives 60.
        EXPECT_EQ(meta.bpm, c.bpm);
        // Files that are not UTF-8, or that end partway through a character, give "--" even when
        // an earlier line holds a valid chord.
        EXPECT_EQ(meta.key, QString::fromUtf8(c.key));
    }
}

TEST(ProjectMetadata, missingFilesGiveOnlyTheDefaults)
{
    const TestHome home;
    const QString missing = QDir(home.path()).filePath(QStringLiteral("gone"));
    // Paths to files that do not exist give the same result as a default ProjectMetadata.
    EXPECT_EQ(ProjectScanner::metadata(missing, missing), ProjectMetadata{});
    // With no paths at all the key still has the "--" default.
    EXPECT_EQ(ProjectScanner::metadata(std::nullopt, std::nullopt).key, "--");
}

TEST(ProjectMetadata, theScoresKeySignatureGivesTheKeyInTheModeOfTheChords)
{
    // Wraps a key signature fragment in the smallest score that has one staff, one measure and one
    // chord.
    const auto score = [](const QByteArray &signature) {
        return "<?xml version=\"1.0\"?><museScore><Score><Staff id=\"1\"><Measure><voice>" + signature +
               "<Chord/></voice></Measure></Staff></Score></museScore>";
    };
    // Here an empty chords array means no chords path, whereas the table above uses nullopt for
    // that.
    const struct {
        const char *name;
        std::optional<QByteArray> score;
        QByteArray chords;
        const char *key;
    } cases[] = {
        {"a seventh chord over one sharp", score("<KeySig><accidental>1</accidental></KeySig>"), "0 D7\n",
         "G"},
        {"a minor chord over one sharp", score("<KeySig><accidental>1</accidental></KeySig>"), "0 Am7\n",
         "Em"},
        {"the concert key of a newer score", score("<KeySig><concertKey>-3</concertKey></KeySig>"), "0 Cm\n",
         "Cm"},
        {"flats beyond the sharps", score("<KeySig><accidental>-6</accidental></KeySig>"), "0 Gb\n", "Gb"},
        {"no key signature", score(""), "0 D7\n", "D"},
        {"a key signature out of range", score("<KeySig><accidental>9</accidental></KeySig>"), "0 D7\n", "D"},
        {"no score", std::nullopt, "0 Bbm7b5\n", "Bbm"},
        {"a score without a chords file has no mode to give",
         score("<KeySig><accidental>1</accidental></KeySig>"), QByteArray(), "--"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TestHome home;
        std::optional<QString> scorePath;
        if (c.score) {
            scorePath = QDir(home.path()).filePath(QStringLiteral("x.mscx"));
            writeFile(*scorePath, *c.score);
        }
        std::optional<QString> chordsPath;
        if (!c.chords.isEmpty()) {
            chordsPath = QDir(home.path()).filePath(QStringLiteral("x Chords.txt"));
            writeFile(*chordsPath, c.chords);
        }
        // The tempo path is left out, so only the chords file and the score decide the key. One
        // sharp with a major-mode chord gives G, with a minor chord it gives Em; -3 with Cm gives
        // Cm. Without a signature, or with one out of range such as 9, the chord's own root is
        // kept. A score with no chords file gives "--" because only the chords supply the mode.
        EXPECT_EQ(ProjectScanner::metadata(std::nullopt, chordsPath, scorePath).key,
                  QString::fromUtf8(c.key));
    }
}
