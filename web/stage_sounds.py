#!/usr/bin/env python3
"""Writes the four alert sounds of the front end into a folder: short
mono 16-bit tones, one pitch and length each, made here so no binary
file is kept in the source tree."""
import math
import struct
import sys
import wave

RATE = 22050
SOUNDS = {
    "countdown": (880.0, 0.15),
    "scheduled": (660.0, 0.25),
    "suspend": (440.0, 0.35),
    "unsuspend": (990.0, 0.20),
}


def tone(path, frequency, seconds):
    frames = int(RATE * seconds)
    fade = int(RATE * 0.01)
    samples = bytearray()
    for i in range(frames):
        envelope = min(1.0, i / fade, (frames - i) / fade)
        value = int(12000 * envelope * math.sin(2 * math.pi * frequency * i / RATE))
        samples += struct.pack("<h", value)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(samples))


def main():
    folder = sys.argv[1]
    for name, (frequency, seconds) in SOUNDS.items():
        tone(f"{folder}/{name}.wav", frequency, seconds)


if __name__ == "__main__":
    main()
