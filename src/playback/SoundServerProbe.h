#pragma once

#include <chrono>

namespace brisola {

// Whether the sound server answers where this process's client library would connect (the same
// server address rules, the same library), without touching Qt's own connection.
namespace SoundServerProbe {

// The longest a connection is waited for: a server that takes longer counts as not there.
constexpr std::chrono::milliseconds kPatience{1000};

bool answers(std::chrono::milliseconds patience = kPatience);

} // namespace SoundServerProbe

} // namespace brisola
