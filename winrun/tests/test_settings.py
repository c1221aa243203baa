"""The settings sheet under Wine's comctl32 property sheet. Compares: the sheet's title (the
empty one the sheet callback gives); the sheet's four pages,
each with its controls, as the tabs select them; a change on each page: the scan button on the
button page reaching the keyboard's registry (button 1 starts TagTrigger), the test page's Scan
showing the tag in the field in its result box, the read power on the scan time page reaching
the module (its power level) and the data format with prefix and both suffixes on the data
format page reaching the registry (DataFormat 7), checked once the sheet is closed with OK."""
import wine_session
from wine_session import Failure, parse_screen

TAG = "E2003412DC03011912345678"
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


def result_box(s):
    for line, controls in parse_screen(s.run("screen")):
        if 1304 in controls:
            return controls[1304][1]
    return None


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
    s.run("tag", "add", TAG)
    s.run("tab", "1")
    s.run("tap", "1303")
    wine_session.wait_for(lambda: result_box(s) == TAG, "the test page's result box to show " + TAG)
    s.run("tab", "2")
    before = power_level(s)
    s.run("pick", "1406", "0")
    s.run("tab", "3")
    s.run("pick", "1501", "7")  # prefix, identifier and both suffixes
    s.run("tap", "1")  # the sheet's OK
    wine_session.wait_for(lambda: 1406 not in visible_controls(s), "the sheet to close")
    if power_level(s) == before:
        raise Failure("the read power did not reach the module (still %d)" % before)
    data_format = s.registry("HKLM\\Software\\Corvane\\Tagwright", "DataFormat")
    if data_format is None or data_format[0] != "REG_DWORD" or int(data_format[1], 16) != 7:
        raise Failure("DataFormat is %r, not 7" % (data_format,))
    app = s.registry("HKCU\\ControlPanel\\Keybd\\PressRelease\\1", "AppName")
    if app != ("REG_SZ", "\\Windows\\TagTrigger.exe"):
        raise Failure("button 1 starts %r" % (app,))


wine_session.main(test)
