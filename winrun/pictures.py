"""The pictures of the README's Wine section: the Wine run's screen (the driver's GDI capture
under xvfb) and the emulator's `screen --png` at the same moments: the main status dialog and
each page of the settings sheet. pictures.py WINDOWS_RUN_BIN PREFIX EMULATOR OUT_DIR"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "tests"))
import bmp_to_png  # noqa: E402
import wine_session  # noqa: E402

bin_dir, prefix, emulator, out = sys.argv[1:5]
MOMENTS = [("main", []), ("page-button", ["tap", "1051"]), ("page-test", ["tab", "1"]),
           ("page-scan-time", ["tab", "2"]), ("page-format", ["tab", "3"])]

if not os.path.exists(os.path.join(prefix, "pristine")):
    wine_session.prepare(prefix)
os.makedirs(out, exist_ok=True)


def wine_pictures(s):
    s.install()
    s.run("start")
    for name, action in MOMENTS:
        if action:
            s.run(*action)
        s.run("shot", "C:\\shot.bmp")
        bmp_to_png.convert(os.path.join(s.drive, "shot.bmp"), os.path.join(out, "wine-%s.png" % name))


session = wine_session.Session(bin_dir, prefix)
try:
    wine_pictures(session)
finally:
    session.close()

with tempfile.TemporaryDirectory() as device:
    def emu(*args):
        subprocess.run([emulator, "--device", device, *args], check=True, stdout=subprocess.DEVNULL)
    emu("init")
    emu("install", "--answer", "YES")
    emu("start")
    try:
        for name, action in MOMENTS:
            if action:
                emu(*action)
            emu("screen", "--png", os.path.join(out, "emulator-%s.png" % name))
    finally:
        subprocess.run([emulator, "--device", device, "stop", "--kill"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
print("pictures in", out)
