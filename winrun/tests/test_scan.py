"""A scan under Wine: compares the key messages the focused application (the key recorder)
received with the events the host's keystroke tests expect for the same record, from their
US keyboard table; the characters with the record; the scan events' data with a found tag (1);
then a scan with no tag in the field: nothing typed and "RfidEndScan" with 2; then, after a
restart with the GPS position and a carriage return as the suffixes and a fix from the GPS
driver, the record with the position in decimal degrees, again key by key."""
import os
import sys

import us_keys
import wine_session
from wine_session import expect

TAG = "E2003412DC03011912345678"
SETTINGS = "HKLM\\Software\\Corvane\\Tagwright"
GPS_SUFFIXES = {"DataFormat": 3, "DataSuffix1": 71, "GPSLatLongSuffix1": 1, "DataSuffix2": 13}
TABLE = us_keys.read_table(os.path.join(os.path.dirname(__file__), "..", "..", "tests", "scan",
                                        "type_text_test.cpp"))



def test(s):
    s.start_key_recorder()
    s.install()
    expect(s.run("start").strip(), "main dialog up", "start")
    s.run("tag", "add", TAG)
    s.run("focus")
    s.clear_keys()
    s.run("press", "0")
    keys = s.keys()
    expect([k for k in keys if k[0] != "char"], us_keys.expected_events(TAG, TABLE), "key events of the record")
    expect("".join(chr(v) for kind, v in keys if kind == "char"), TAG, "characters typed")
    expect(s.run("events").split("\n")[-3:-1], ["RfidBeginScan 0", "RfidEndScan 1"], "scan events with a tag")

    s.run("tag", "clear")
    s.run("focus")
    s.clear_keys()
    s.run("press", "0")
    expect(s.keys(), [], "key messages of a scan with no tag")
    expect(s.run("events").split("\n")[-2:-1], ["RfidEndScan 2"], "the scan's end with no tag")

    s.run("tap", "1052")
    s.run("wait-exit")
    for name, value in GPS_SUFFIXES.items():
        s.set_registry(SETTINGS, name, value, "REG_DWORD")
    s.set_registry("HKLM\\ControlPanel\\GPS Settings", "DisplayFormat", 0, "REG_DWORD")
    s.run("gps", "fix", "12.5", "-45.25")
    s.run("tag", "add", TAG)
    expect(s.run("start").strip(), "main dialog up", "the start with the GPS suffix")
    s.run("focus")
    s.clear_keys()
    s.run("press", "0")
    record = TAG + "<12.50000000,-45.25000000>\r"
    keys = s.keys()
    expect([k for k in keys if k[0] != "char"], us_keys.expected_events(record, TABLE), "key events with GPS")
    expect("".join(chr(v) for kind, v in keys if kind == "char"), record, "characters typed with GPS")


wine_session.main(test)
