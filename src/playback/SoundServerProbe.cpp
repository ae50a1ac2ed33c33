/*
 * Checks whether a PulseAudio server accepts a connection: it builds a private main loop and
 * context, starts a connect to the default server, and drives the loop by hand until the context
 * is ready, fails or the patience runs out.
 */
#include "playback/SoundServerProbe.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <memory>

namespace brisola::SoundServerProbe {

bool answers(std::chrono::milliseconds patience)
{
    const std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(),
                                                                         &pa_mainloop_free);
    if (!loop)
        return false;
    const std::unique_ptr<pa_context, decltype(&pa_context_unref)> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Brisola"), &pa_context_unref);
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return false;
    // Each pass polls for at most the time left, in microseconds, so a server that never answers
    // ends the wait within `patience` instead of blocking in poll.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    pa_context_state_t state = pa_context_get_state(context.get());
    while (PA_CONTEXT_IS_GOOD(state) && state != PA_CONTEXT_READY) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        // A passed deadline or a failing prepare, poll or dispatch ends the wait, and the last
        // state read decides.
        if (left.count() <= 0 || pa_mainloop_prepare(loop.get(), int(left.count())) < 0 ||
            pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0)
            break;
        state = pa_context_get_state(context.get());
    }
    pa_context_disconnect(context.get());
    return state == PA_CONTEXT_READY;
}

} // namespace brisola::SoundServerProbe
