/*
 * Loads the analysis Models from four JSON files in one directory: chords, keys, transitions and
 * stems. Every failure is turned into an EngineFailure with a sentence the user can act on.
 * readModel opens and parses one file, naming that file when it is missing or unparseable. load
 * then copies each field it needs. A missing key or a wrong type anywhere in that mapping surfaces
 * as one general "damaged" message. A final check rejects an empty quality list or an unusable FFT
 * size.
 */
#include "Models.h"

#include "Audio.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace brisola::engine {

namespace {

// A file that cannot be opened is reported as missing. A file that fails to parse is reported as
// damaged; both messages include the file's name.
nlohmann::json readModel(const std::filesystem::path &dir, const char *name)
{
    std::ifstream in(dir / name);
    if (!in)
        throw EngineFailure(std::string("The analysis models are missing (") + name +
                            "). Reinstall the app.");
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception &) {
        throw EngineFailure(std::string("The analysis model ") + name + " is damaged. Reinstall the app.");
    }
}

std::array<double, 12> twelve(const nlohmann::json &value)
{
    std::array<double, 12> out{};
    // Exactly twelve numbers are required. Anything else throws a json type_error, which load's
    // catch turns into the same damaged message as any other malformed field.
    if (!value.is_array() || value.size() != 12)
        throw nlohmann::json::type_error::create(302, "twelve values expected", nullptr);
    for (std::size_t i = 0; i < 12; ++i)
        out[i] = value.at(i).get<double>();
    return out;
}

} // namespace

Models Models::load(const std::string &directory)
{
    const std::filesystem::path dir(directory);
    Models m;
    // All four files are opened and parsed before any field is read. A missing file is therefore
    // reported ahead of a malformed field in another file.
    auto chords = readModel(dir, "chords.json");
    auto keys = readModel(dir, "keys.json");
    auto transitions = readModel(dir, "transitions.json");
    auto stems = readModel(dir, "stems.json");
    try {
        for (const auto &q : chords.at("qualities")) {
            ChordQuality quality;
            quality.name = q.at("name").get<std::string>();
            quality.suffix = q.at("suffix").get<std::string>();
            quality.seventh = q.at("seventh").get<bool>();
            quality.prior = q.at("prior").get<double>();
            quality.weights = twelve(q.at("weights"));
            for (const auto &interval : q.at("tensions"))
                quality.tensions.push_back(interval.get<int>() % 12);
            m.qualities.push_back(quality);
        }
        m.emissionSharpness = chords.at("emission_sharpness").get<double>();
        m.bassWeight = chords.at("bass_weight").get<double>();
        m.bassWeightHalfBar = chords.at("bass_weight_half_bar").get<double>();
        m.bassWeightWeakBeat = chords.at("bass_weight_weak_beat").get<double>();
        m.bassChordToneShare = chords.at("bass_chord_tone_share").get<double>();
        m.bassOutsidePenalty = chords.at("bass_outside_penalty").get<double>();
        m.inversionPrior = chords.at("inversion_prior").get<double>();
        m.keyWeight = chords.at("key_weight").get<double>();
        m.tensionWeight = chords.at("tension_weight").get<double>();
        m.seventhPrior = chords.at("seventh_prior").get<double>();
        m.noChordLevelDb = chords.at("no_chord_level_db").get<double>();
        // Jazz harmony is optional in the file: without it, every song is read alike.
        if (chords.contains("jazz")) {
            const auto &jazz = chords.at("jazz");
            m.jazzSeventhShare = jazz.at("seventh_share").get<double>();
            m.jazzSeventhPrior = jazz.at("seventh_prior").get<double>();
            m.jazzKeyWeight = jazz.value("key_weight", -1.0);
            m.tuneDominance = jazz.at("tune_dominance").get<double>();
            m.fullChordSpread = jazz.at("full_chord_spread").get<double>();
            for (ChordQuality &quality : m.qualities)
                if (jazz.contains("tensions") && jazz.at("tensions").contains(quality.name))
                    for (const auto &interval : jazz.at("tensions").at(quality.name))
                        quality.jazzTensions.push_back(interval.get<int>() % 12);
        }
        m.majorProfile = twelve(keys.at("major"));
        m.minorProfile = twelve(keys.at("minor"));
        m.keyChordWeight = keys.at("chord_weight").get<double>();
        m.keyCadenceWeight = keys.at("cadence_weight").get<double>();
        m.stayOnDownbeat = transitions.at("stay_on_downbeat").get<double>();
        m.stayHalfBar = transitions.at("stay_half_bar").get<double>();
        m.stayOtherBeat = transitions.at("stay_other_beat").get<double>();
        m.stayNoChord = transitions.at("stay_no_chord").get<double>();
        m.steadyChange = transitions.at("steady_change").get<double>();
        m.stayWhenSteady = transitions.at("stay_when_steady").get<double>();
        m.stems.fftSize = stems.at("fft_size").get<int>();
        m.stems.harmonicMedianFrames = stems.at("harmonic_median_frames").get<int>();
        m.stems.percussiveMedianBins = stems.at("percussive_median_bins").get<int>();
        m.stems.bassCutoffHz = stems.at("bass_cutoff_hz").get<double>();
        m.stems.bassRolloffHz = stems.at("bass_rolloff_hz").get<double>();
        m.stems.vocalLowHz = stems.at("vocal_low_hz").get<double>();
        m.stems.vocalHighHz = stems.at("vocal_high_hz").get<double>();
        m.stems.vocalCentreWeight = stems.at("vocal_centre_weight").get<double>();
        m.stems.vocalShare = stems.at("vocal_share").get<double>();
        m.stems.maskPower = stems.at("mask_power").get<double>();
    } catch (const nlohmann::json::exception &) {
        throw EngineFailure("The analysis models are damaged. Reinstall the app.");
    }
    // Checked after parsing, since these are valid JSON but unusable values. For example, an FFT
    // size of 4096 passes, while 510 fails because it is not a multiple of 4.
    if (m.qualities.empty() || m.stems.fftSize < 256 || (m.stems.fftSize % 4) != 0)
        throw EngineFailure("The analysis models are damaged. Reinstall the app.");
    return m;
}

} // namespace brisola::engine
