"""Reads the WAV recordings the listening tools make: integer or float PCM, any channel count."""

import array
import struct
import sys


def read_channels(path):
    """Returns (rate, [samples of each channel]) as floats in -1..1."""
    with open(path, 'rb') as f:
        data = f.read()
    # Python's wave module reads only integer PCM; find the chunks by hand.
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        if tag == b'fmt ':
            fmt = struct.unpack('<HHIIHH', data[pos + 8:pos + 24])
        elif tag == b'data':
            samples = data[pos + 8:]  # a recording cut short may state no size
            break
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit('%s: not a WAV file' % path)
    code, channels, rate, _, _, bits = fmt
    if code in (3, 0xFFFE) and bits == 32:
        values = array.array('f')
        values.frombytes(samples[:len(samples) // (4 * channels) * 4 * channels])
    else:
        ints = array.array('h')
        ints.frombytes(samples[:len(samples) // (2 * channels) * 2 * channels])
        values = array.array('f', (v / 32768 for v in ints))
    if sys.byteorder != 'little':
        values.byteswap()
    return rate, [values[c::channels] for c in range(channels)]


def read_stereo(path):
    rate, channels = read_channels(path)
    if len(channels) != 2:
        sys.exit('%s: the recording must be stereo' % path)
    return rate, channels[0], channels[1]


def write_wav(path, rate, channels):
    """Float channels (one list each) as a 32-bit float WAV file."""
    frames = len(channels[0])
    data = array.array('f', (channels[c][i] for i in range(frames) for c in range(len(channels))))
    if sys.byteorder != 'little':
        data.byteswap()
    body = data.tobytes()
    fmt = struct.pack('<HHIIHH', 3, len(channels), rate, rate * 4 * len(channels), 4 * len(channels), 32)
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', 36 + len(body)) + b'WAVE' + b'fmt ' + struct.pack('<I', 16) + fmt +
                b'data' + struct.pack('<I', len(body)) + body)
