#!/usr/bin/env python3
"""How soon a mute, an unmute, a key change and a seek are heard at the real output.
  measure-change-latency.py record <monitor-source> <out.raw> <out.times>
      records the source (48 kHz float stereo) with parec at 5 ms latency until sent SIGTERM, noting the
      wall clock at which each piece arrives;
  measure-change-latency.py measure <out.raw> <out.times> <log>
      reads the calls of playback_change_listen from its log and finds in the recording where each
      change begins: its latency is when that frame left the sound server less when it was called.
      A frame's time is the earliest arrival over all pieces (the server delivers each piece as it
      renders it), so figures are what the sink renders, without a sound card's own delay after it.
  measure-change-latency.py selftest
      checks the finder on a made-up recording whose changes are known."""
import array
import math
import re
import signal
import subprocess
import sys
import time

RATE = 48000


def stop(*_):
    raise KeyboardInterrupt


def record(source, raw, times):
    signal.signal(signal.SIGTERM, stop)
    proc = subprocess.Popen(['parec', '-d', source, '--format=float32le', '--rate=%d' % RATE, '--channels=2',
                             '--latency-msec=5', '--raw'], stdout=subprocess.PIPE)
    total = 0
    with open(raw, 'wb') as out, open(times, 'w') as log:
        try:
            while True:
                piece = proc.stdout.read1(65536)
                if not piece:
                    break
                now = time.clock_gettime(time.CLOCK_REALTIME)
                out.write(piece)
                total += len(piece)
                log.write('%d %.6f\n' % (total // 8, now))
        except KeyboardInterrupt:
            pass
    proc.terminate()


def power(x, start, n, freq):
    w = 2 * math.pi * freq / RATE
    c = 2 * math.cos(w)
    s1 = s2 = 0.0
    for i in range(start, start + n):
        s0 = x[i] + c * s1 - s2
        s2, s1 = s1, s0
    return s1 * s1 + s2 * s2 - c * s1 * s2


def find_change(x, kind, key_to, start, limit):
    """First frame at or after start where the change shows: (frame) or None."""
    end = min(len(x), start + limit)
    if kind == 'mute':
        run = 0
        for i in range(start, end):
            run = run + 1 if x[i] == 0.0 else 0
            if run >= RATE // 100:
                return i - run + 1
        return None
    if kind == 'unmute':
        for i in range(start, end):
            if abs(x[i]) > 0.01:
                return i
        return None
    old, new = key_to
    n, hop = RATE // 100, RATE // 400
    for i in range(start, end - n, hop):
        if power(x, i, n, new) > 4 * power(x, i, n, old):
            return i + n // 2
    return None


def changes_of(log):
    calls = []
    at440 = True
    key = 0
    for what, at in re.findall(r'^(\w+) at ([\d.]+)$', log, re.M):
        at = float(at)
        if what == 'key':
            base = 440.0 if at440 else 660.0
            new_key = 5 if key == 0 else 0
            calls.append((what, at, (base * 2 ** (key / 12), base * 2 ** (new_key / 12))))
            key = new_key
        elif what == 'seek':
            calls.append((what, at, (440.0, 660.0) if at440 else (660.0, 440.0)))
            at440 = not at440
        elif what in ('mute', 'unmute'):
            calls.append((what, at, None))
    return calls


def measure(raw, times, logpath):
    data = array.array('f')
    with open(raw, 'rb') as f:
        data.frombytes(f.read())
    x = data[0::2]
    offset = min(t - n / RATE for n, t in (map(float, line.split()) for line in open(times)))
    results = {}
    for what, at, keys in changes_of(open(logpath).read()):
        start = max(0, int((at - offset) * RATE))
        found = find_change(x, what, keys, start, RATE)
        latency = None if found is None else (offset + found / RATE - at) * 1000
        results.setdefault(what, []).append(latency)
        print('%-6s called at %.3f: %s' % (what, at, 'not found' if latency is None else '%.1f ms' % latency))
    for what, values in results.items():
        got = [v for v in values if v is not None]
        print('%s: %d of %d found, latency %s' % (what, len(got), len(values),
              'min %.1f / mean %.1f / max %.1f ms' % (min(got), sum(got) / len(got), max(got)) if got else '-'))


def selftest():
    x = [0.0] * (4 * RATE)
    for i in range(RATE):
        x[i] = 0.4 * math.sin(2 * math.pi * 440 * i / RATE)
    for i in range(RATE, 2 * RATE):  # muted from 1 s
        x[i] = 0.0
    for i in range(2 * RATE, 4 * RATE):  # 440, then 660 Hz from 3 s
        x[i] = 0.4 * math.sin(2 * math.pi * (440 if i < 3 * RATE else 660) * i / RATE)
    checks = [
        ('the mute at 1 s', find_change(x, 'mute', None, RATE // 2, RATE) == RATE),
        ('the unmute at 2 s', abs(find_change(x, 'unmute', None, RATE + 10, RATE) - 2 * RATE) < RATE // 1000),
        ('440 to 660 Hz at 3 s, within 5 ms',
         abs(find_change(x, 'seek', (440.0, 660.0), 2 * RATE + RATE // 2, RATE) - 3 * RATE) <= RATE // 200),
        ('no change where there is none', find_change(x, 'seek', (440.0, 660.0), 2 * RATE, RATE // 2) is None),
    ]
    for name, ok in checks:
        print('%s: %s' % ('ok  ' if ok else 'FAIL', name))
    return 0 if all(ok for _, ok in checks) else 1


if __name__ == '__main__':
    if sys.argv[1:2] == ['record']:
        record(*sys.argv[2:5])
    elif sys.argv[1:2] == ['measure']:
        measure(*sys.argv[2:5])
    elif sys.argv[1:2] == ['selftest']:
        sys.exit(selftest())
    else:
        sys.exit(__doc__)
