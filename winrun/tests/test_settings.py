"""The settings sheet under Wine's comctl32 property sheet. Compares: the sheet's title (the
empty one the sheet callback gives); the sheet's four pages,
each with its controls, as the tabs select them; a change of the read power on the scan time
page reaching the module (its power level) and of the scan button on the button page reaching
the keyboard's registry (button 1 starts TagTrigger) once the sheet is closed with OK."""
import wine_session
from wine_session import Failure, parse_screen

PAGES = [("scan button", [1209, 1210, 1211, 1212, 1214, 1215, 1216, 1217]),
         ("test", [1303, 1304]),
         ("scan time", [1402, 1406]),
         ("data format", [1501, 1508])]


def visible_controls(s):
    shown = set()
    for line, controls in parse_screen(s.run("screen")):
        for ident, (cls, text, state) in controls.items():
            if "hidden" not in state.split():
                shown.add(ident)
    return shown


def power_level(s):
    for line in s.run("hw").splitlines():
        if line.startswith("parameter 18 value "):
            return int(line.split()[3])
    raise Failure("no power level")


def test(s):
    s.install()
    s.run("start")
    s.run("tap", "1051")
    sheets = [line for line, controls in parse_screen(s.run("screen")) if 12320 in controls]
    if len(sheets) != 1 or 'title=""' not in sheets[0]:
        raise Failure("one sheet without a title expected (the callback's empty title): %s" % sheets)
    for index, (name, controls) in enumerate(PAGES):
        s.run("tab", str(index))
        missing = [c for c in controls if c not in visible_controls(s)]
        if missing:
            raise Failure("the %s page lacks %s:\n%s" % (name, missing, s.run("screen")))

    s.run("tab", "0")
    s.run("tap", "1210")
    s.run("tab", "2")
    before = power_level(s)
    s.run("pick", "1406", "0")
    s.run("tap", "1")  # the sheet's OK
    wine_session.wait_for(lambda: 1406 not in visible_controls(s), "the sheet to close")
    if power_level(s) == before:
        raise Failure("the read power did not reach the module (still %d)" % before)
    app = s.registry("HKCU\\ControlPanel\\Keybd\\PressRelease\\1", "AppName")
    if app != ("REG_SZ", "\\Windows\\TagTrigger.exe"):
        raise Failure("button 1 starts %r" % (app,))


wine_session.main(test)
