#!/usr/bin/env python3
"""Helper of measure-metronome-app.sh.
  measure-metronome-app.py song BARS BPM out.mid [beats.txt]
      writes a MIDI song of BARS bars of 4/4 at BPM: drums, bass and chords on every beat; and the
      time of each of its beats, one a line, in seconds.
  measure-metronome-app.py measure recording.wav source.wav tempo.json editor|stems [beats.txt]
      measures a recording of the real application: the song is found in the music (right
      channel) wherever it starts, whatever sounds before it, then followed every two seconds (a
      jump is a dropout); each click (what is left of the right channel once the song is taken out
      in the editor, the left channel in the studio, where the stems are panned right and the
      metronome left) is put on the song's timeline and compared with its beat in the tempo file
      and, given the song's true beats, with those. Exits with 1 when a click lies more than 10 ms
      from its beat, a beat has no click, or the music does not keep to the source.
  measure-metronome-app.py selftest
      measures made-up recordings whose answers are known.
The recording and the source must have the same rate (the script resamples the source first)."""
import array
import bisect
import contextlib
import io
import json
import math
import os
import random
import re
import struct
import sys
import tempfile

from listenwav import read_stereo, write_wav

TOLERANCE = 0.010
CLICK_LEVEL = 0.05
# Share of the song's energy left once it is taken out of the recording, above which the song is
# not where it was looked for: the clicks leave a few percent, a wrong place more than all of it.
LOST = 0.3


def write_song(bars, bpm, path, beats_path=None):
    tpq = 480
    if beats_path:
        with open(beats_path, 'w') as f:
            f.writelines('%.6f\n' % (k * 60 / bpm) for k in range(bars * 4))

    def vlq(n):
        out = [n & 0x7f]
        n >>= 7
        while n:
            out.append(0x80 | (n & 0x7f))
            n >>= 7
        return bytes(reversed(out))

    events = [(0, b'\xff\x51\x03' + int(60e6 / bpm).to_bytes(3, 'big')), (0, b'\xff\x58\x04\x04\x02\x18\x08'),
              (0, bytes([0xC0, 0])), (0, bytes([0xC1, 33]))]
    chords = [[60, 64, 67], [57, 60, 64], [53, 57, 60], [55, 59, 62]]
    for bar in range(bars):
        for beat in range(4):
            t = (bar * 4 + beat) * tpq
            for note in (36 if beat % 2 == 0 else 38, 42):
                events += [(t, bytes([0x99, note, 110])), (t + 120, bytes([0x89, note, 0]))]
            for note in chords[bar % 4]:
                events += [(t, bytes([0x90, note, 80])), (t + 400, bytes([0x80, note, 0]))]
            bass = chords[bar % 4][0] - 24
            events += [(t, bytes([0x91, bass, 100])), (t + 420, bytes([0x81, bass, 0]))]
    # Note-offs before note-ons at the same tick.
    events.sort(key=lambda e: (e[0], e[1][0] & 0xf0 == 0x90))
    track, last = b'', 0
    for t, event in events:
        track += vlq(t - last) + event
        last = t
    track += vlq(tpq * 4) + b'\xff\x2f\x00'
    with open(path, 'wb') as f:
        f.write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, tpq) + b'MTrk' + struct.pack('>I', len(track)) + track)


def first_loud(x):
    return next(i for i, v in enumerate(x) if abs(v) > 0.003)


def envelope(x, start, count, block):
    """Mean magnitude of `count` blocks of `block` samples from `start`; 0 outside x."""
    out = []
    for k in range(count):
        i = start + k * block
        out.append(sum(abs(v) for v in x[max(i, 0):max(i + block, 0)]) / block if i < len(x) else 0.0)
    return out


def cosine(a, b):
    """How alike two envelopes are in shape and in where each is quiet."""
    sab = sum(x * y for x, y in zip(a, b))
    saa = sum(x * x for x in a)
    sbb = sum(y * y for y in b)
    return sab / (saa * sbb) ** 0.5 if saa > 0 and sbb > 0 else 0.0


class Aligner:
    """Where a moment of the song lies in the recording's music channel."""

    def __init__(self, music, song, rate):
        self.music, self.song, self.rate = music, song, rate

    def residual(self, offset, start, length, gain=1.0, step=1):
        """What is left of the recording once the song from `start` is taken out at `offset`; the
        song is silent before its start and the recording outside its ends."""
        music, song, total = self.music, self.song, 0.0
        for i in range(start, start + length, step):
            j = i + offset
            s = gain * song[i] if 0 <= i < len(song) else 0.0
            m = music[j] if 0 <= j < len(music) else 0.0
            total += (m - s) ** 2
        return total

    def energy(self, start, length, gain=1.0, step=1):
        return sum((gain * v) ** 2 for v in self.song[max(start, 0):max(start + length, 0):step])

    def search(self, start, lo, hi, gain=1.0):
        """The offset in lo...hi at which the song from `start` matches the recording best, and how
        much of the song's energy is left in the residual there. Magnitude envelopes find the
        places where it may be: a song repeats itself every bar, so every place that matches about
        as well as the best is tried, sample by sample, and the residual decides."""
        rate = self.rate
        coarse, fine, window = 256, 16, 3 * rate
        song_env = envelope(self.song, start, window // coarse, coarse)
        music_env = envelope(self.music, start + lo, (hi - lo + window) // coarse + 1, coarse)
        n = len(song_env)
        scores = [cosine(song_env, music_env[k:k + n]) for k in range(0, (hi - lo) // coarse + 1)]
        peaks = sorted(((scores[k], lo + k * coarse) for k in range(len(scores))
                        if all(scores[k] >= scores[j] for j in (k - 1, k + 1) if 0 <= j < len(scores))),
                       reverse=True)
        song_fine = envelope(self.song, start, rate // fine, fine)
        best = None
        for score, lag in peaks[:12]:
            if score < 0.9 * peaks[0][0]:
                break
            around = envelope(self.music, start + lag - coarse, (2 * coarse + rate) // fine, fine)
            step = max(range(0, 2 * coarse // fine + 1),
                       key=lambda k: cosine(song_fine, around[k:k + len(song_fine)]))
            near = lag - coarse + step * fine
            d = min(range(near - fine, near + fine + 1), key=lambda d: self.residual(d, start, rate, gain, 3))
            left = self.residual(d, start, rate, gain, 3) / max(self.energy(start, rate, gain, 3), 1e-12)
            if best is None or left < best[1]:
                best = (d, left)
        return best

    def follow(self, offset, start, gain, reach=40):
        """The offset near a known one, sample by sample; and how much of the song is left."""
        d = min(range(offset - reach, offset + reach + 1),
                key=lambda d: self.residual(d, start, self.rate // 2, gain, 5))
        left = self.residual(d, start, self.rate // 2, gain, 5) / max(self.energy(start, self.rate // 2, gain, 5), 1e-12)
        return d, left


def gain_at(music, song, offset, start, length, skip):
    """The music's level against the song, leaving out the stretches in `skip` (the clicks)."""
    num = den = 0.0
    for i in range(start, min(start + length, len(song))):
        j = i + offset
        if 0 <= j < len(music) and not skip(i):
            num += music[j] * song[i]
            den += song[i] ** 2
    return num / den if den > 0 else 0.0


def measure(recording, source, tempo, player, true_beats_path=None):
    rate, left, music = read_stereo(recording)
    source_rate, _, song = read_stereo(source)
    if rate != source_rate:
        sys.exit('the source is at %d Hz, the recording at %d Hz' % (source_rate, rate))
    with open(tempo) as f:
        data = json.load(f)
    data = data.get('initial', data) if isinstance(data.get('initial'), dict) else data
    beats = [b['t'] for b in data['beats']]
    true_beats = None
    if true_beats_path:
        with open(true_beats_path) as f:
            true_beats = [float(line) for line in f if line.strip()]

    # The song may start anywhere from a little before the recording to several seconds into it.
    # It is looked for from half a second before its first sound: a song that repeats itself
    # matches itself further on, but only its start comes out of silence.
    aligner = Aligner(music, song, rate)
    onset = first_loud(song)
    lo = -onset - rate
    hi = min(len(music) - onset - 4 * rate, 15 * rate)
    offset, left_over = aligner.search(onset - rate // 2, lo, hi)
    at = onset + rate
    # The level, away from the clicks (the studio's pan law sets it there), then the offset again.
    beat_frames = sorted(int(b * rate) for b in beats)

    def in_click(i):
        k = bisect.bisect_right(beat_frames, i) - 1
        return k >= 0 and i - beat_frames[k] < 0.06 * rate

    gain = gain_at(music, song, offset, at, 2 * rate, in_click if player == 'editor' else lambda i: False)
    offset, left_over = aligner.follow(offset, at, gain, 3)
    if left_over > LOST:
        sys.exit('%s: the song was not found in the recording (%.0f%% of it left over at best)' %
                 (player, left_over * 100))

    # The music followed every two seconds. A player whose music ran at another rate shows as a
    # slow drift; a dropout as a jump, found again by a wider search.
    track, jumps, t = [], [], 0.5
    while int((t + 1) * rate) < len(song) and int(t * rate) + offset + rate < len(music):
        start = int(t * rate)
        # The song's silent tail has nothing to align; it keeps the last offset.
        if max(abs(v) for v in song[start:start + rate // 2]) > 0.05:
            found, rest = aligner.follow(offset, start, gain)
            if rest > LOST:
                found, rest = aligner.search(start, offset - rate // 2, offset + rate)
            if rest <= LOST:
                if abs(found - offset) > 40 and track:
                    # Where between the two looks the jump lies, to a hundredth of a second.
                    lo, hi = track[-1][0], t
                    while hi - lo > 0.01:
                        mid = (lo + hi) / 2
                        at_mid = int(mid * rate)
                        before = aligner.residual(offset, at_mid, rate // 20, gain, 2)
                        after = aligner.residual(found, at_mid, rate // 20, gain, 2)
                        lo, hi = (mid, hi) if before <= after else (lo, mid)
                    jumps.append((hi, (found - offset) / rate))
                    track.append((hi, found))
                offset = found
                track.append((t, offset))
        t += 2.0
    if not track:
        sys.exit('%s: the song was not found in the recording' % player)
    music_drift = max(abs(d - track[0][1]) for _, d in track) / rate

    track_times = [p[0] for p in track]

    def offset_at(seconds):
        """The offset found last at or before a moment of the song (the first before any)."""
        return track[max(bisect.bisect_right(track_times, seconds) - 1, 0)][1]

    if player == 'stems':
        clicks = left
    else:
        clicks = array.array('f', music)
        for i in range(len(music)):
            k = i - offset_at(i / rate - track[0][1] / rate)
            if 0 <= k < len(song):
                clicks[i] = music[i] - gain * song[k]
    onsets, last = [], -10 ** 9
    for i, v in enumerate(clicks):
        if abs(v) > CLICK_LEVEL:
            if i - last > int(0.1 * rate):
                onsets.append(i)
            last = i

    def against(times):
        """Each time's nearest click: the errors, the misses and the worst."""
        rows, missing, late, worst = [], 0, [], (0.0, 0.0)
        for b in times:
            want = offset_at(b) + b * rate
            near = min(onsets, key=lambda c: abs(c - want)) if onsets else None
            if near is None or abs(near - want) > 0.25 * rate:
                missing += 1
                continue
            error = (near - want) / rate
            rows.append((b, error))
            if abs(error) > TOLERANCE:
                late.append(b)
            if abs(error) > abs(worst[1]):
                worst = (b, error)
        return rows, missing, late, worst

    rows, missing, late, worst = against(beats)
    print('%s: %d clicks heard for %d beats, %.1f s of song at %d Hz, music level %.2f' %
          (player, len(onsets), len(beats), track[-1][0], rate, gain))
    print('  music against the source: moves %.2f ms over the song%s' %
          (music_drift * 1000, ''.join('; jumps %+.1f ms at %.1f s' % (j * 1000, s) for s, j in jumps)))
    for b, error in rows[::max(1, len(rows) // 10)]:
        print('  beat %7.3f s: click %+6.2f ms' % (b, error * 1000))
    print('  against the tempo file: largest |click - beat| %.2f ms at %.1f s; %d beyond 10 ms; '
          '%d beats without a click' % (abs(worst[1]) * 1000, worst[0], len(late), missing))
    good = not late and not missing and len(onsets) == len(beats) and music_drift <= TOLERANCE and not jumps
    if true_beats is not None:
        true_rows, true_missing, true_late, true_worst = against(true_beats)
        mean = sum(e for _, e in true_rows) / len(true_rows) if true_rows else 0.0
        print('  against the song\'s true beats: largest |click - beat| %.2f ms at %.1f s, mean %+.2f ms; '
              '%d beyond 10 ms; %d beats without a click' %
              (abs(true_worst[1]) * 1000, true_worst[0], mean * 1000, len(true_late), true_missing))
        good = good and not true_late and not true_missing
    print('  %s' % ('PASS' if good else 'FAIL'))
    return 0 if good else 1


def selftest():
    """Made-up songs and recordings whose answers are known: each case says what must be found."""
    rate, bpm, bars = 22050, 100, 6
    period = 60 / bpm

    def click(frequency, amplitude):  # the players' click
        n = int(rate * 0.035)
        return [amplitude * math.sin(2 * math.pi * frequency * j / rate) * (1 - j / n) ** 5 for j in range(n)]

    def make_song(lead):
        """A song that repeats itself every bar, as the MIDI song does every four: `lead` seconds of
        silence, then on every beat a bass note, a chord and a noise burst the same at each beat."""
        noise = random.Random(5)
        burst = [noise.uniform(-1, 1) for _ in range(int(0.03 * rate))]
        chords = [[261.6, 329.6, 392.0], [220.0, 261.6, 329.6], [174.6, 220.0, 261.6], [196.0, 246.9, 293.7]]
        total = int((lead + bars * 4 * period + 1) * rate)
        left, right = array.array('f', [0.0]) * total, array.array('f', [0.0]) * total
        for k in range(bars * 4):
            i0 = int(round((lead + k * period) * rate))
            for j in range(int(0.5 * rate)):
                decay = math.exp(-6 * j / rate)
                v = sum(0.08 * math.sin(2 * math.pi * f * j / rate) for f in chords[k % 4]) * decay
                v += 0.3 * math.sin(2 * math.pi * 55 * j / rate) * math.exp(-12 * j / rate)
                if j < len(burst):
                    v += 0.15 * burst[j] * (1 - j / len(burst))
                left[i0 + j] += v
                right[i0 + j] += 0.9 * v
        return left, right, [lead + k * period for k in range(bars * 4)]

    def make_recording(song, mode, delay, gain, clicks, dropout=None):
        """The song `delay` frames in at `gain` (both channels in the editor, the right in the
        studio) and the clicks at the given song times (both channels, or the left); a dropout
        (at, seconds) stops everything for that long at that song time."""
        left, right = song[0], song[1]
        total = len(left) + delay + 2 * rate
        out_l, out_r = array.array('f', [0.0]) * total, array.array('f', [0.0]) * total
        cut_at, cut = (int(dropout[0] * rate), int(dropout[1] * rate)) if dropout else (len(left), 0)
        shift = lambda i: delay + i + (cut if i >= cut_at else 0)
        for i in range(len(left)):
            if mode == 'editor':
                out_l[shift(i)] += gain * left[i]
                out_r[shift(i)] += gain * right[i]
            else:
                out_r[shift(i)] += gain * right[i]
        for k, t in enumerate(clicks):
            sound = click(1500, 0.85) if k % 4 == 0 else click(1000, 0.55)
            i0 = shift(int(t * rate))
            for j, v in enumerate(sound):
                out_l[i0 + j] += 0.75 * v
                if mode == 'editor':
                    out_r[i0 + j] += 0.75 * v
        return out_l, out_r

    # name, mode, silence before the song, tempo file's beats less the true ones, recording delay,
    # level, click lateness from the beat count on (beat, seconds), dropout, expected exit status,
    # and figures that must be printed: (what precedes the figure, the figure, how near).
    tempo_worst, true_worst, true_mean = 'tempo file: largest |click - beat| ', 'true beats: largest |click - beat| ', 'mean '
    cases = [
        ('editor, clicks on the beat', 'editor', 0.0, 0.0, 12345, 1.0, None, None, 0,
         [('music level ', 1.0, 0.005), (tempo_worst, 0, 0.1), (true_worst, 0, 0.1)]),
        ('editor, a count-in click before the music', 'editor', period, 0.0, 23457, 1.0, None, None, 0,
         [('music level ', 1.0, 0.005), (tempo_worst, 0, 0.1), ('clicks heard for ', 25, 0)]),
        ('editor, the tempo file 4 ms after the true beats', 'editor', 0.0, 0.004, 9999, 1.0, None, None, 0,
         [(tempo_worst, 0, 0.1), (true_worst, 4, 0.1), (true_mean, 4, 0.1)]),
        ('editor, clicks 15 ms late from the ninth beat', 'editor', 0.0, 0.0, 11111, 1.0, (8, 0.015), None, 1,
         [(tempo_worst, 15, 0.1), (' s; ', 16, 0)]),
        ('studio at the pan law\'s level', 'stems', 0.0, 0.0, 15000, 0.5, None, None, 0,
         [('music level ', 0.5, 0.005), (tempo_worst, 0, 0.1)]),
        ('editor, a 100 ms dropout', 'editor', 0.0, 0.0, 12000, 1.0, None, (5.1, 0.1), 1,
         [('jumps ', 100, 0.1)]),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, mode, lead, shift, delay, gain, late, dropout, status, wanted in cases:
            left, right, true_beats = make_song(lead)
            beats = [t + shift for t in ([0.0] if lead else []) + true_beats]
            clicks = [t + (late[1] if late and k >= late[0] else 0.0) for k, t in enumerate(beats)]
            recording = make_recording((left, right), mode, delay, gain, clicks, dropout)
            paths = [os.path.join(folder, n) for n in ('song.wav', 'heard.wav', 'tempo.json', 'beats.txt')]
            write_wav(paths[0], rate, [left, right])
            write_wav(paths[1], rate, list(recording))
            with open(paths[2], 'w') as f:
                json.dump({'beats': [{'t': t} for t in beats], 'downbeats': [{'t': t} for t in beats[::4]]}, f)
            with open(paths[3], 'w') as f:
                f.writelines('%.6f\n' % t for t in ([0.0] if lead else []) + true_beats)
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                try:
                    got = measure(paths[1], paths[0], paths[2], mode, paths[3])
                except SystemExit as e:
                    got = e.code
            text = out.getvalue()
            missing = []
            for before, value, near in wanted:
                found = re.search(re.escape(before) + r'([-+]?[0-9.]+)', text)
                if not found or abs(float(found.group(1).rstrip('.')) - value) > near:
                    missing.append('%s%g' % (before, value))
            ok = got == status and not missing
            failures += not ok
            print('%s: %s' % ('ok  ' if ok else 'FAIL', name))
            if not ok:
                print('  exit %r (want %d); not found: %s' % (got, status, missing))
                print(''.join('  | ' + line + '\n' for line in text.splitlines()))
    return 1 if failures else 0


if __name__ == '__main__':
    if len(sys.argv) in (5, 6) and sys.argv[1] == 'song':
        write_song(int(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5] if len(sys.argv) == 6 else None)
    elif len(sys.argv) == 2 and sys.argv[1] == 'selftest':
        sys.exit(selftest())
    elif len(sys.argv) in (6, 7) and sys.argv[1] == 'measure':
        sys.exit(measure(*sys.argv[2:]))
    else:
        sys.exit(__doc__)
