#!/usr/bin/env python3
"""Measures a recording of editor_key_change_listen: clicks, silent gaps and how soon each new key
is heard. Usage: measure-key-changes.py recording.wav listen-log.txt
The recording is stereo WAV (16-bit or 32-bit float); the log is the program's standard output."""
import collections
import math
import re
import sys

from listenwav import read_channels

STEP_LIMIT = 1.15  # a step beyond what the chord's highest tone allows, as in the tests
TONE_HZ = 440.0
HIGHEST_HZ = TONE_HZ * 2 ** (5 / 12)


def goertzel_share(x, rate, freq):
    w = 2 * math.pi * freq / rate
    s1 = s2 = energy = 0.0
    n = len(x)
    for i, v in enumerate(x):
        v *= 0.5 - 0.5 * math.cos(2 * math.pi * i / n)
        energy += v * v
        s0 = v + 2 * math.cos(w) * s1 - s2
        s2, s1 = s1, s0
    power = s1 * s1 + s2 * s2 - 2 * math.cos(w) * s1 * s2
    return power / (energy * n / 2) if energy > 0 else 0


def main():
    rate, channels = read_channels(sys.argv[1])
    x = list(channels[0])
    log = open(sys.argv[2]).read()
    changes = [(int(k), float(t)) for k, t in re.findall(r'key ([+-]\d+) at ([\d.]+) s', log)]
    onset = next(i for i, v in enumerate(x) if abs(v) > 0.01)
    end = max(i for i, v in enumerate(x) if abs(v) > 0.01)
    # Sliding peak over +-120 frames, then each step against what that peak allows.
    steepest = 2 * math.pi * HIGHEST_HZ / rate
    window, peaks = collections.deque(), [0.0] * len(x)
    for i in range(len(x) + 120):
        if i < len(x):
            while window and abs(x[window[-1]]) <= abs(x[i]):
                window.pop()
            window.append(i)
        centre = i - 120
        if centre >= 0:
            while window[0] < centre - 120:
                window.popleft()
            peaks[centre] = abs(x[window[0]])
    clicks = []
    worst = 0.0
    for i in range(onset + 1, end):
        if peaks[i] > 0:
            ratio = abs(x[i] - x[i - 1]) / (steepest * peaks[i])
            worst = max(worst, ratio)
            if ratio > STEP_LIMIT and (not clicks or i - clicks[-1][0] > rate // 10):
                clicks.append((i, ratio))
    longest = run = 0
    for v in x[onset:end]:
        run = run + 1 if abs(v) < 1e-4 else 0
        longest = max(longest, run)
    print('sound from %.3f s to %.3f s of the recording' % (onset / rate, end / rate))
    print('worst step %.2f of what the tone allows (limit %.2f); clicks: %d%s' %
          (worst, STEP_LIMIT, len(clicks), ''.join(' %.3f s (%.1f)' % (i / rate, r) for i, r in clicks[:20])))
    print('longest silence inside the sound: %.1f ms (limit 5 ms)' % (1000 * longest / rate))
    late = []
    for key, at in changes:
        frame = onset + int(at * rate)
        lo, hi = frame + int(0.06 * rate), frame + int(0.10 * rate)
        if hi > end:
            continue  # chosen as the program was ending
        share = goertzel_share(x[lo:hi], rate, TONE_HZ * 2 ** (key / 12))
        if share < 0.5:
            late.append((key, at, share))
    print('key changes: %d; new key not yet dominant 60-100 ms after the choice: %d%s' %
          (len(changes), len(late), ''.join(' (%+d at %.2f s: %.2f)' % l for l in late)))


if __name__ == '__main__':
    main()
