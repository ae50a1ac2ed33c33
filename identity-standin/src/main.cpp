// brisola-identity-standin: a local identity service for development runs without a real
// configuration. Writes the identity configuration that points at it, then serves until stopped.
#include "IdentityStandin.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set only by requestStop; volatile sig_atomic_t lets the wait loop below see a value written
// inside a signal handler.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

// Written 0600 through a temporary file, so a reader never sees half a configuration.
bool writeConfiguration(const std::string &path, const std::string &text)
{
    const std::string temporary = path + ".part";
    // O_TRUNC clears a ".part" left by an earlier run, and O_NOFOLLOW refuses to open it through a
    // symbolic link; the 0600 mode applies when the file is created.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // One write call; a short write counts as failure, so nothing is renamed and the ".part" file
    // stays behind.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    // rename swaps the finished file in as a whole, so a reader sees either the earlier file or
    // the new one.
    return written && closed && ::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string configPath;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Each option takes the next argument; an option given last, or any other word, prints the
        // usage and exits 2.
        if (argument == "--config-out" && i + 1 < argc) {
            configPath = argv[++i];
        } else if (argument == "--port" && i + 1 < argc) {
            // atoi yields 0 for text that is not a number, and start() takes 0 as "any free port".
            port = std::atoi(argv[++i]);
        } else {
            std::cerr << "usage: brisola-identity-standin [--port N] [--config-out identity.json]"
                      << std::endl;
            return 2;
        }
    }

    brisola::standin::IdentityStandin standin;
    if (standin.start(port) == 0) {
        std::cerr << "brisola-identity-standin: no port on 127.0.0.1" << std::endl;
        return 4;
    }
    // Written only after start(), so the configuration carries the port actually bound.
    if (!configPath.empty() && !writeConfiguration(configPath, standin.configuration().dump(2) + "\n")) {
        std::cerr << "brisola-identity-standin: cannot write " << configPath << ": " << std::strerror(errno)
                  << std::endl;
        return 3;
    }
    std::cerr << "brisola-identity-standin: listening on " << standin.baseUrl() << std::endl;

    struct sigaction action {};
    action.sa_handler = requestStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // pause() returns after each caught signal; only SIGTERM or SIGINT set the flag that ends the
    // loop.
    while (!stopRequested)
        ::pause();
    standin.stop();
    return 0;
}
