#pragma once

// The quick run of a bench program: `program --quick` builds everything a real run builds, runs
// each measured path once on the smallest input that still takes that path, and exits 0, or
// non-zero on any failure. The tests start every bench program so, to learn that it still runs;
// its figures mean nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace brisola::bench {

namespace detail {
inline bool &quickFlag()
{
    static bool on = false;
    return on;
}
} // namespace detail

// Whether this is a quick run.
inline bool quick()
{
    return detail::quickFlag();
}

// The full run's value, or the quick run's.
template <typename T> T sized(T full, T small)
{
    return quick() ? small : full;
}

// The folders of a home of one's own, each variable with its place below that home ("" for the home
// itself): a run that must write nothing in the user's folders points them all there.
inline constexpr std::pair<const char *, const char *> kHomeFolders[] = {{"HOME", ""},
                                                                         {"XDG_DATA_HOME", ".local/share"},
                                                                         {"XDG_CONFIG_HOME", ".config"},
                                                                         {"XDG_CACHE_HOME", ".cache"},
                                                                         {"XDG_STATE_HOME", ".local/state"},
                                                                         {"TMPDIR", "tmp"}};

// Made first in main: takes `--quick` out of the arguments (the program's own parsing never sees
// it) and, in a quick run, points HOME, the XDG folders and TMPDIR at a temporary folder for the
// run, so that a run from the tests writes nothing in the user's folders.
class QuickRun {
public:
    QuickRun(int &argc, char **argv)
    {
        int kept = 1;
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--quick") == 0)
                detail::quickFlag() = true;
            else
                argv[kept++] = argv[i];
        }
        if (kept < argc)
            argv[kept] = nullptr;
        argc = kept;
        if (!quick())
            return;
        std::fprintf(stderr, "%s: quick run, every measured path once on the smallest input; no figures\n",
                     argv[0]);
        const char *temp = std::getenv("TMPDIR");
        std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/bench-quick-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("bench: no temporary home for the quick run");
            std::exit(1);
        }
        m_home = pattern;
        for (const auto &[name, sub] : kHomeFolders) {
            const std::filesystem::path path = *sub ? m_home / sub : m_home;
            std::error_code ignored;
            std::filesystem::create_directories(path, ignored);
            setenv(name, path.c_str(), 1);
        }
    }

    ~QuickRun()
    {
        std::error_code ignored;
        if (!m_home.empty())
            std::filesystem::remove_all(m_home, ignored);
    }

    QuickRun(const QuickRun &) = delete;
    QuickRun &operator=(const QuickRun &) = delete;

private:
    std::filesystem::path m_home;
};

} // namespace brisola::bench
