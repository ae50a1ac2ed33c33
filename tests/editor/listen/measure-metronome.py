#!/usr/bin/env python3
"""Measures a recording of editor_metronome_listen: how far each metronome click lies from the
song's beat it belongs to, at the start, in the middle and at the end of the song.
Usage: measure-metronome.py recording.wav listen-log.txt
The recording is stereo WAV (16-bit or 32-bit float); the log is the program's standard output.
The song's beats are ticks in the right channel. The editor's clicks sound in both channels, so the
song is the right channel less the left; the studio pans its clicks left and the stem right.
Exits with 1 when a click is more than 10 ms from its beat or a beat has no click."""
import array
import bisect
import re
import sys

from listenwav import read_stereo

TOLERANCE = 0.010
THRESHOLD = 0.02
QUIET = 0.06  # seconds below the threshold before a new onset
SPAN = 30.0   # seconds of song measured at the start, in the middle and at the end


def onsets(signal, rate):
    found, last_loud, quiet = [], -10 ** 9, int(QUIET * rate)
    for i, v in enumerate(signal):
        if v > THRESHOLD or v < -THRESHOLD:
            if i - last_loud > quiet:
                found.append(i)
            last_loud = i
    return found


def nearest(sorted_values, at):
    i = bisect.bisect_left(sorted_values, at)
    best = None
    for j in (i - 1, i):
        if 0 <= j < len(sorted_values) and (best is None or abs(sorted_values[j] - at) < abs(best - at)):
            best = sorted_values[j]
    return best


def main():
    rate, left, right = read_stereo(sys.argv[1])
    log = open(sys.argv[2]).read()
    player = re.search(r'player (\w+)', log).group(1)
    beats = int(re.search(r'beats (\d+)', log).group(1))
    song = right if player == 'stems' else array.array('f', (r - l for l, r in zip(left, right)))
    clicks, ticks = onsets(left, rate), onsets(song, rate)
    if not ticks or not clicks:
        sys.exit('%s: nothing was heard (%d clicks, %d beats)' % (player, len(clicks), len(ticks)))
    # Click by beat in order when every beat has one, so that a drift past half a beat still reads
    # as the lateness it is; else each click against the nearest beat.
    if len(clicks) == len(ticks):
        offsets = [(c, (c - t) / rate) for c, t in zip(clicks, ticks)]
    else:
        offsets = [(c, (c - nearest(ticks, c)) / rate) for c in clicks]
    missing = [t for t in ticks if abs(nearest(clicks, t) - t) / rate > TOLERANCE]
    first, last = ticks[0], ticks[-1]
    middle = (first + last) / 2
    spans = (('start', first, first + SPAN * rate), ('middle', middle - SPAN / 2 * rate, middle + SPAN / 2 * rate),
             ('end', last - SPAN * rate, last + 1))
    print('%s: %d clicks for %d beats heard (%d in the song), %.1f s at %d Hz' %
          (player, len(clicks), len(ticks), beats, (last - first) / rate, rate))
    for name, lo, hi in spans:
        part = [o for c, o in offsets if lo <= c <= hi]
        if part:
            worst = max(part, key=abs)
            print('  %-6s max |offset| %6.1f ms (%+.1f), mean %+6.1f ms over %d clicks' %
                  (name, abs(worst) * 1000, worst * 1000, sum(part) / len(part) * 1000, len(part)))
    # The song against its own beat times, from its first beat heard: whether the output as a
    # whole kept time (a server that drops or repeats sound shows here, clicks and song alike).
    times = [float(t) for t in re.search(r'beat times(.*)', log).group(1).split()]
    if len(ticks) == len(times):
        drift = [(t - first) / rate - (b - times[0]) for t, b in zip(ticks, times)]
        print('  song against its beat times: %+.1f ms at the end, largest %.1f ms' %
              (drift[-1] * 1000, max(map(abs, drift)) * 1000))
    worst_c, worst = max(offsets, key=lambda p: abs(p[1]))
    late = [o for _, o in offsets if abs(o) > TOLERANCE]
    print('  whole  max |offset| %6.1f ms at %.1f s; %d clicks beyond 10 ms; %d beats without a click' %
          (abs(worst) * 1000, (worst_c - first) / rate, len(late), len(missing)))
    good = not late and not missing and len(ticks) == beats and len(clicks) == beats
    print('  %s' % ('PASS' if good else 'FAIL'))
    sys.exit(0 if good else 1)


if __name__ == '__main__':
    main()
