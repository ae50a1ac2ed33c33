#pragma once

namespace brisola::MutedVideoBackend {

// Readies Qt's media backend for this process's videos, which are all muted: sound goes through
// the players' own output. Made for its first media object, the backend lists the sound devices,
// asking the sound server and PipeWire on that thread and waiting for them, so a hung server would
// hold the window for tens of seconds; its device providers are therefore never started. Call
// before the process's first media object (a player or a video output); later calls do nothing.
void prepare();

} // namespace brisola::MutedVideoBackend
