#!/usr/bin/env python3
"""Resident memory of the running tray application while 30 pictures of SIZE MB (15) are
copied one after another with xclip, each a different PNG of noise. Prints the resident
memory at idle, after every fifth copy and a few seconds after the last, and the peak above
idle (aim: under 64 MB). Run in a private
desktop: bash scripts/with-desktop.sh python3 bench/clip_copies.py build/app/brisel"""
import os, struct, subprocess, sys, time, zlib

from tray_memory import private_env, reset_peak, status

exe = sys.argv[1]
size_mb = float(os.environ.get("SIZE", "15"))
home, env = private_env("brisel-clip-copies.")


def png(width, height, seed):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + os.urandom(width * 3) for _ in range(height))
    rows = bytes([seed % 256]) + rows[1:]
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 0)) + chunk(b"IEND", b""))


width = 2600
height = int(size_mb * (1 << 20) / (width * 3))
app = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(4)
idle = status(app.pid, "VmRSS:")
reset_peak(app.pid)
print(f"idle: {idle} MB")
picture = os.path.join(home, "copy.png")
for k in range(30):
    with open(picture, "wb") as f:
        f.write(png(width, height, k))
    subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", picture], env=env)
    time.sleep(1.5)
    if k % 5 == 4:
        print(f"after {k + 1} copies of {size_mb:g} MB: {status(app.pid, 'VmRSS:')} MB")
time.sleep(3)
print(f"3 s after the last copy: {status(app.pid, 'VmRSS:')} MB; "
      f"peak {status(app.pid, 'VmHWM:') - idle} MB above idle")
app.terminate()
app.wait()
