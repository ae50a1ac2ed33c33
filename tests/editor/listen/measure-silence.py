#!/usr/bin/env python3
"""Finds dropouts in a recording of the real output: runs of exact silence (every channel exactly
0, what a sound server plays when a stream runs dry) between the first and the last sound.
  measure-silence.py recording.wav [limit-ms] [source.wav]
      lists every run longer than limit-ms (default 10) with where it lies, and the longest run;
      with a source, the longest run of exact silence inside the source too (a song that is itself
      silent somewhere would otherwise read as a dropout). Exits with 1 when a run exceeds the limit.
  measure-silence.py selftest
      checks the measure on a made-up recording whose silences are known.
The recording is WAV, 16-bit or 32-bit float, any channel count."""
import array
import math
import os
import sys
import tempfile

from listenwav import read_channels, write_wav

LOUD = 0.001  # where the sound starts and ends


def silent_runs(channels):
    """(start, length) in frames of every run of exact silence between the first and last sound."""
    frames = min(len(c) for c in channels)
    first = next((i for i in range(frames) if any(abs(c[i]) > LOUD for c in channels)), None)
    if first is None:
        return None, None, []
    last = next(i for i in range(frames - 1, -1, -1) if any(abs(c[i]) > LOUD for c in channels))
    # One channel's zeros first, then the others only where it is zero: most frames are not.
    zero = [v == 0.0 for v in channels[0]]
    for c in channels[1:]:
        zero = [z and v == 0.0 for z, v in zip(zero, c)]
    runs, start = [], None
    for i in range(first, last + 1):
        if zero[i]:
            if start is None:
                start = i
        elif start is not None:
            runs.append((start, i - start))
            start = None
    return first, last, runs


def report(path, limit_ms, source=None):
    rate, channels = read_channels(path)
    first, last, runs = silent_runs(channels)
    if first is None:
        print('%s: no sound at all' % path)
        return 1
    over = [(s, n) for s, n in runs if n * 1000 / rate > limit_ms]
    longest = max((n for _, n in runs), default=0)
    print('%s: sound from %.3f s to %.3f s (%.1f s) at %d Hz' %
          (os.path.basename(path), first / rate, last / rate, (last - first) / rate, rate))
    for s, n in over:
        print('  silent %7.1f ms from %.3f s (%.3f s into the sound)' %
              (n * 1000 / rate, s / rate, (s - first) / rate))
    print('  longest silent run %.1f ms; %d runs over %g ms; %d runs of 1 ms or more' %
          (longest * 1000 / rate, len(over), limit_ms, sum(1 for _, n in runs if n * 1000 >= rate)))
    if source:
        source_rate, source_channels = read_channels(source)
        _, _, own = silent_runs(source_channels)
        print('  the source itself: longest silent run %.1f ms' %
              (max((n for _, n in own), default=0) * 1000 / source_rate))
    return 1 if over else 0


def selftest():
    rate = 44100
    # Two seconds of leading silence, then a tone with a quiet tail, with three holes cut: 73 ms in
    # both channels (a dropout), 4 ms in both (under the limit), 50 ms in the left only (not
    # silence), then trailing silence: only the first is over 10 ms.
    length = 8 * rate
    left = array.array('f', [0.0]) * length
    right = array.array('f', [0.0]) * length
    for i in range(2 * rate, 7 * rate):
        v = 0.3 * math.sin(2 * math.pi * 220 * i / rate) + 0.002
        left[i] = right[i] = v
    holes = [(3 * rate, int(0.073 * rate), (left, right)), (4 * rate, int(0.004 * rate), (left, right)),
             (5 * rate, int(0.050 * rate), (left,))]
    for start, n, sides in holes:
        for side in sides:
            for i in range(start, start + n):
                side[i] = 0.0
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, 'known.wav')
        write_wav(path, rate, [left, right])
        _, channels = read_channels(path)
        first, last, runs = silent_runs(channels)
    long_runs = [(s, n) for s, n in runs if n * 1000 / rate > 10]
    checks = [
        ('sound starts at 2 s', first == 2 * rate),
        ('sound ends just before 7 s', last == 7 * rate - 1),
        ('one run over 10 ms, the 73 ms one', long_runs == [(3 * rate, int(0.073 * rate))]),
        ('the 4 ms run is found', (4 * rate, int(0.004 * rate)) in runs),
        ('a hole in one channel is not silence', all(not (5 * rate <= s < 5 * rate + rate // 10) for s, _ in runs)),
    ]
    for name, ok in checks:
        print('%s: %s' % ('ok  ' if ok else 'FAIL', name))
    return 0 if all(ok for _, ok in checks) else 1


if __name__ == '__main__':
    if len(sys.argv) == 2 and sys.argv[1] == 'selftest':
        sys.exit(selftest())
    elif 2 <= len(sys.argv) <= 4 and sys.argv[1] != 'selftest':
        sys.exit(report(sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 10.0,
                        sys.argv[3] if len(sys.argv) > 3 else None))
    else:
        sys.exit(__doc__)
