"""Tagwright's job under Wine, step by step, printing what the driver reports:
demo.py WINDOWS_RUN_BIN PREFIX [--keep] (--keep leaves Wine running on the display, for
more driver commands: wine C:\\handheld.exe help, from the prefix's drive C)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "tests"))
import wine_session  # noqa: E402

bin_dir, prefix = sys.argv[1:3]
keep = "--keep" in sys.argv[3:]
if not os.path.exists(os.path.join(prefix, "pristine")):
    print("== a fresh Wine prefix (wineboot)")
    wine_session.prepare(prefix)


def step(title, text):
    print("== " + title)
    if text.strip():
        print(text.rstrip())


s = wine_session.Session(bin_dir, prefix)
try:
    s.start_key_recorder()
    steps, boot = s.install()
    step("install through CabHook's hooks (Yes to the reboot)", "\n".join(steps))
    step("reboot", boot)
    step("start", s.run("start"))
    step("screen", s.run("screen"))
    s.run("tag", "add", "E2003412DC03011912345678")
    s.run("focus")
    step("press the scan button with a tag in the field", s.run("press", "0"))
    step("typed into the focused application", "".join(chr(v) for kind, v in s.keys() if kind == "char"))
    step("scan events", s.run("events"))
    step("debug output", s.run("log"))
finally:
    if not keep:
        s.close()
