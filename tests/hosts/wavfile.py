"""Reading and writing the WAV files the host checks exchange, without numpy.

Reads 16-bit PCM and 32-bit float WAV (plain or extensible format tag) as
interleaved samples; writes 16-bit PCM.
"""
import struct
from array import array

PCM = 1
FLOAT = 3
EXTENSIBLE = 0xFFFE


class WavError(Exception):
    pass


class Wav:
    def __init__(self, channels, rate, samples):
        self.channels = channels
        self.rate = rate
        self.samples = samples  # interleaved, floats in -1..1

    @property
    def frames(self):
        return len(self.samples) // self.channels

    def channel(self, index):
        return self.samples[index::self.channels]


def read(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        raise WavError(f"cannot read {path}: {error.strerror}")
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise WavError(f"{path} is not a WAV file")
    fmt = None
    body = None
    at = 12
    while at + 8 <= len(data):
        chunk = data[at:at + 4]
        size = struct.unpack("<I", data[at + 4:at + 8])[0]
        content = data[at + 8:at + 8 + size]
        if chunk == b"fmt ":
            fmt = content
        elif chunk == b"data":
            body = content
        at += 8 + size + (size & 1)
    if fmt is None or body is None or len(fmt) < 16:
        raise WavError(f"{path} has no format or no data chunk")
    tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == EXTENSIBLE and len(fmt) >= 26:
        tag = struct.unpack("<H", fmt[24:26])[0]
    if tag == FLOAT and bits == 32:
        samples = array("f")
        samples.frombytes(body[:len(body) // 4 * 4])
    elif tag == PCM and bits == 16:
        pcm = array("h")
        pcm.frombytes(body[:len(body) // 2 * 2])
        samples = array("f", (s / 32768.0 for s in pcm))
    else:
        raise WavError(f"{path}: format {tag} with {bits} bits is not read here")
    if channels < 1:
        raise WavError(f"{path} has no channels")
    return Wav(channels, rate, samples)


def write_pcm16(path, rate, samples):
    """A mono 16-bit file from integer samples."""
    pcm = array("h", samples)
    body = pcm.tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, PCM, 1, rate, rate * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(body))
    with open(path, "wb") as f:
        f.write(header + body)


def write_float(path, rate, samples, channels=1):
    """A 32-bit float file from interleaved samples."""
    body = array("f", samples).tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, FLOAT, channels, rate, rate * 4 * channels,
                                    4 * channels, 32)
    header += b"data" + struct.pack("<I", len(body))
    with open(path, "wb") as f:
        f.write(header + body)
