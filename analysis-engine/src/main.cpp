// BZServer: the local analysis engine. Started by scripts/BZRunServer.sh in the engine root.
#include "Audio.h"
#include "EngineServer.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

// Returns an empty string for an unset variable, so callers treat unset and set-to-empty alike.
std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

} // namespace

int main()
{
    using namespace brisola::engine;
    ServerConfig config;
    config.root = std::filesystem::current_path();
    config.token = environment("BZ_AUTH_TOKEN");
    // Missing configuration exits with code 2, kept apart from model failures (3) and an
    // unavailable port (4).
    if (config.token.empty()) {
        std::cerr << "BZServer: BZ_AUTH_TOKEN is not set; the engine does not run without a session token."
                  << std::endl;
        return 2;
    }
    std::string port = environment("BRISOLA_ENGINE_PORT");
    if (!port.empty()) {
        char *end = nullptr;
        // The port must be the whole string and lie in 1..65535: "8080x" stops at 'x' and "0" is
        // out of range, so both are rejected. An unset variable keeps the config's default port.
        long value = std::strtol(port.c_str(), &end, 10);
        if (!end || *end != '\0' || value < 1 || value > 65535) {
            std::cerr << "BZServer: BRISOLA_ENGINE_PORT is not a port number: " << port << std::endl;
            return 2;
        }
        config.port = static_cast<int>(value);
    }
    // Any value other than empty or "0" allows running without models, e.g. "1" or "yes".
    const bool allowNoModels =
        !environment("BRISOLA_ALLOW_NO_MODELS").empty() && environment("BRISOLA_ALLOW_NO_MODELS") != "0";
    std::string modelsDir = environment("BRISOLA_MODELS_DIR");
    // Without an explicit folder, root/models is tried only when models are required; when they
    // are optional, loading is skipped and the reason is recorded instead.
    if (modelsDir.empty() && !allowNoModels)
        modelsDir = (config.root / "models").string();
    if (!modelsDir.empty()) {
        try {
            config.models = Models::load(modelsDir);
        } catch (const EngineFailure &e) {
            // A load failure is fatal only when models are required; otherwise its message is kept
            // and the engine starts without them.
            if (!allowNoModels) {
                std::cerr << "BZServer: " << e.what() << " (models folder: " << modelsDir << ")" << std::endl;
                return 3;
            }
            config.modelsProblem = e.what();
        }
    } else {
        config.modelsProblem = "Start it again with its models folder.";
    }

    // The application ends the engine with SIGTERM; the default action is the right one, since a
    // job's files are only ever read after its reply.
    EngineServer server(config);
    std::cerr << "BZServer: starting on 127.0.0.1:" << config.port << (config.models ? "" : " without models")
              << std::endl;
    if (!server.listen()) {
        std::cerr << "BZServer: port " << config.port << " on 127.0.0.1 is not available." << std::endl;
        return 4;
    }
    return 0;
}
