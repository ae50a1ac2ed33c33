#!/usr/bin/env python3
"""Helper of measure-metronome-app.sh.
  measure-metronome-app.py song BARS BPM out.mid
      writes a MIDI song of BARS bars of 4/4 at BPM: drums, bass and chords on every beat.
  measure-metronome-app.py measure recording.wav source.wav tempo.json editor|stems
      measures a recording of the real application: the music (right channel) is followed in the
      source block by block, so the recording may start anywhere before the song; each click (what
      is left of the right channel once the source is taken out in the editor, the left channel in
      the studio, where the stems are panned right and the metronome left) is put on the song's
      timeline and compared with its beat in the tempo file. Exits with 1 when a click lies more
      than 10 ms from its beat, a beat has no click, or the music does not keep to the source.
The recording and the source must have the same rate (the script resamples the source first)."""
import array
import json
import struct
import sys

from listenwav import read_stereo

TOLERANCE = 0.010
CLICK_LEVEL = 0.05


def write_song(bars, bpm, path):
    tpq = 480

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


def measure(recording, source, tempo, player):
    rate, left, music = read_stereo(recording)
    source_rate, _, song = read_stereo(source)
    if rate != source_rate:
        sys.exit('the source is at %d Hz, the recording at %d Hz' % (source_rate, rate))
    with open(tempo) as f:
        beats = [b['t'] for b in json.load(f)['beats']]

    def residual(offset, start, length, gain=1.0, step=3):
        total = 0.0
        for i in range(start, start + length, step):
            j = i + offset
            if 0 <= j < len(music):
                total += (music[j] - gain * song[i]) ** 2
        return total

    def first_loud(x):
        return next(i for i, v in enumerate(x) if abs(v) > 0.003)

    # Where a second into the song lies in the recording (the recorder may miss the song's first
    # moments); then the level (the studio's pan law), then the offset again with it.
    guess = first_loud(music) - first_loud(song)
    at = first_loud(song) + rate
    coarse = min(range(guess - rate, guess + rate // 4, 16), key=lambda d: residual(d, at, rate // 4, step=7))
    offset = min(range(coarse - 20, coarse + 21), key=lambda d: residual(d, at, rate // 2))
    gain = sum(music[i + offset] * song[i] for i in range(at, at + rate, 3)) / \
        sum(song[i] ** 2 for i in range(at, at + rate, 3))
    offset = min(range(offset - 20, offset + 21), key=lambda d: residual(d, at, rate // 2, gain))

    # The music followed every two seconds; a player whose music ran at another rate shows here.
    track, t = [], 0.5
    while int((t + 1) * rate) < len(song) and int(t * rate) + offset + rate < len(music):
        start = int(t * rate)
        # The song's silent tail has nothing to align; it keeps the last offset.
        if max(abs(v) for v in song[start:start + rate // 2]) > 0.05:
            offset = min(range(offset - 40, offset + 41), key=lambda d: residual(d, start, rate // 2, gain, 5))
            track.append((t, offset))
        t += 2.0
    if not track:
        sys.exit('%s: the song was not found in the recording' % player)
    music_drift = max(abs(d - track[0][1]) for _, d in track) / rate

    def offset_at(seconds):
        return min(track, key=lambda p: abs(p[0] - seconds))[1]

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

    late, missing, worst = [], 0, (0.0, 0.0)
    rows = []
    for b in beats:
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
    print('%s: %d clicks heard for %d beats, %.1f s of song at %d Hz, music level %.2f' %
          (player, len(onsets), len(beats), track[-1][0], rate, gain))
    print('  music against the source: moves %.2f ms over the song' % (music_drift * 1000))
    for b, error in rows[::max(1, len(rows) // 10)]:
        print('  beat %7.3f s: click %+6.2f ms' % (b, error * 1000))
    print('  largest |click - beat| %.2f ms at %.1f s; %d beyond 10 ms; %d beats without a click' %
          (abs(worst[1]) * 1000, worst[0], len(late), missing))
    good = not late and not missing and len(onsets) == len(beats) and music_drift <= TOLERANCE
    print('  %s' % ('PASS' if good else 'FAIL'))
    return 0 if good else 1


if __name__ == '__main__':
    if len(sys.argv) == 5 and sys.argv[1] == 'song':
        write_song(int(sys.argv[2]), float(sys.argv[3]), sys.argv[4])
    elif len(sys.argv) == 6 and sys.argv[1] == 'measure':
        sys.exit(measure(*sys.argv[2:6]))
    else:
        sys.exit(__doc__)
