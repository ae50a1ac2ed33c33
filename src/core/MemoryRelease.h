#pragma once

namespace brisola::MemoryRelease {

// Gives the memory a closed screen freed back to the system. The C library keeps the freed blocks
// of a long song's screen in its heap, so without a trim the process grows with every screen
// opened. Called on the main thread; several calls close together make one trim, run on a
// worker thread once the screen's teardown has finished.
void afterScreenClosed();

// How many trims have run in this process.
int trimsRun();

} // namespace brisola::MemoryRelease
