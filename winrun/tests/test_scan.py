"""A scan under Wine: compares the key messages the focused application (the key recorder)
received with the events the host's keystroke tests expect for the same record, from their
US keyboard table; the characters with the record; the scan events' data with a found tag (1);
then a scan with no tag in the field: nothing typed and "RfidEndScan" with 2."""
import os
import sys

import us_keys
import wine_session
from wine_session import Failure

TAG = "E2003412DC03011912345678"
TABLE = us_keys.read_table(os.path.join(os.path.dirname(__file__), "..", "..", "tests", "scan",
                                        "type_text_test.cpp"))


def expect(actual, expected, what):
    if actual != expected:
        raise Failure("%s:\n expected %s\n actual   %s" % (what, expected, actual))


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


wine_session.main(test)
