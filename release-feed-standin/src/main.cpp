// A local stand-in for the release feed: serves a feed and signed release archives on 127.0.0.1.
// It makes a fresh signing key at start and writes its public half where the launcher reads it.
//
//   BZReleaseFeed --running-version 0.1.0 [--port N] [--port-file F] --public-key-file F
//                 [--demo-tree DIR --demo-version V]
//
// The feed always offers the running version (so a fresh install is current); with a demo tree it
// also offers that tree as the newer version V, with V written into its brisola.version file.
#include "FeedServer.h"
#include "ReleaseArchive.h"
#include "ReleaseSigning.h"

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

bool writeFile(const std::string &path, const std::string &text)
{
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text << '\n';
        if (!out)
            return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: BZReleaseFeed --running-version V --public-key-file F [--port N] [--port-file F] "
                 "[--demo-tree DIR --demo-version V]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string runningVersion, publicKeyFile, portFile, demoTree, demoVersion;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (option == "--running-version")
            runningVersion = value;
        else if (option == "--public-key-file")
            publicKeyFile = value;
        else if (option == "--port-file")
            portFile = value;
        else if (option == "--port")
            port = std::stoi(value);
        else if (option == "--demo-tree")
            demoTree = value;
        else if (option == "--demo-version")
            demoVersion = value;
        else
            return usage();
    }
    if (runningVersion.empty() || publicKeyFile.empty() || demoTree.empty() != demoVersion.empty())
        return usage();

    const releasefeed::SigningKey key = releasefeed::SigningKey::generate();
    releasefeed::FeedServer server;
    const int boundPort = server.start(port);
    if (boundPort < 0) {
        std::fprintf(stderr, "BZReleaseFeed: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    const std::string platform = releasefeed::currentPlatform();
    std::vector<releasefeed::FeedEntry> entries;
    auto publish = [&](const std::string &version, std::vector<releasefeed::ArchiveEntry> tree) {
        std::erase_if(tree, [](const releasefeed::ArchiveEntry &entry) { return entry.path == "brisola.version"; });
        tree.push_back({releasefeed::ArchiveEntry::Type::File, "brisola.version", version + "\n", 0644});
        const std::string archive = releasefeed::makeArchive(tree);
        const std::string path = "/releases/Brisola-" + version + "-" + platform + ".tar.gz";
        server.serve(path, {archive});
        entries.push_back({version, version, platform, server.address() + path, archive.size(),
                           releasefeed::base64(key.sign(archive))});
    };
    publish(runningVersion, {});
    if (!demoTree.empty())
        publish(demoVersion, releasefeed::folderEntries(demoTree));
    server.serve("/feed.json", {releasefeed::feedDocument(entries)});

    if (!writeFile(publicKeyFile, releasefeed::base64(key.publicKey)) ||
        (!portFile.empty() && !writeFile(portFile, std::to_string(boundPort)))) {
        std::fprintf(stderr, "BZReleaseFeed: cannot write the key or port file\n");
        return 1;
    }
    std::printf("BZReleaseFeed: %s/feed.json\n", server.address().c_str());
    std::fflush(stdout);

    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    while (!stopRequested)
        pause();
    // Nothing to save: end at once rather than wait for idle keep-alive connections to time out.
    std::_Exit(0);
}
