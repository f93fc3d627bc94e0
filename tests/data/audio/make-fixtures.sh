#!/usr/bin/env bash
# Regenerates the small sound fixtures of the audio tests.
set -euo pipefail
cd "$(dirname "$0")"
# Half a second of A4 (440 Hz), 16-bit PCM and MS-ADPCM, mono 22050 Hz.
sox -n -r 22050 -c 1 -b 16 -e signed-integer tone440-pcm.wav synth 0.5 sine 440 vol 0.5
sox -n -r 22050 -c 1 -e ms-adpcm tone440-adpcm.wav synth 0.5 sine 440 vol 0.5
# A text file that is no sound at all.
printf 'not a sound file\n' > notsound.wav
# Two piano notes (C4, then E4, half a second each) as a type 0 MIDI file.
python3 - <<'PY'
import struct
def vlq(n):
    out = [n & 0x7f]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7f) | 0x80)
        n >>= 7
    return bytes(out)
ev = b''
ev += vlq(0) + bytes([0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20])  # 500000 us a quarter note
ev += vlq(0) + bytes([0xC0, 0x00])                           # piano
ev += vlq(0) + bytes([0x90, 60, 100]) + vlq(96) + bytes([0x80, 60, 0])
ev += vlq(0) + bytes([0x90, 64, 100]) + vlq(96) + bytes([0x80, 64, 0])
ev += vlq(0) + bytes([0xFF, 0x2F, 0x00])
data = b'MThd' + struct.pack('>IHHH', 6, 0, 1, 96) + b'MTrk' + struct.pack('>I', len(ev)) + ev
open('twonotes.mid', 'wb').write(data)
PY
# A FLAC file of 0.01 s stereo whose header claims 86 million frames.
sox -n -r 8000 -c 2 -b 16 forged-length.flac synth 0.01 sine 440
python3 - <<'PY'
data = bytearray(open('forged-length.flac', 'rb').read())
at = 8 + 18  # STREAMINFO: the 36-bit frame count ends its first 18 bytes
value = int.from_bytes(data[at - 5:at], 'big')
value = value >> 36 << 36 | 86_000_000
data[at - 5:at] = value.to_bytes(5, 'big')
open('forged-length.flac', 'wb').write(data)
PY
