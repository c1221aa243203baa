"""Suspend and resume through the power manager's stand-in. Compares the module and the
unattended mode after each transition: unattended (the device suspends) powers the module
down and gives the unattended mode back; on powers it up again, asleep, and takes the mode;
a scan afterwards types the tag."""
import wine_session
from wine_session import Failure, expect


def hw(s):
    return dict(line.split(" ", 1) for line in s.run("hw").splitlines() if " " in line)


def expect_hardware(s, expected, what):
    """The power watch handles a transition after it has read it: waits for the state it leads to."""
    try:
        wine_session.wait_for(lambda: (lambda h: (h["module"], h["unattended"]))(hw(s)) == expected, what, 20)
    except Failure:
        h = hw(s)
        raise Failure("%s:\n expected %r\n actual   %r" % (what, expected, (h["module"], h["unattended"])))



def test(s):
    s.start_key_recorder()
    s.install()
    expect(s.run("start").strip(), "main dialog up", "start")
    before = hw(s)
    expect((before["module"], before["unattended"]), ("powered asleep", "1"), "the module after start-up")

    expect(s.run("power", "unattended").strip(), "delivered to 1 queue(s)", "the suspend's delivery")
    expect_hardware(s, ("unpowered", "0"), "the module in suspend")

    expect(s.run("power", "on").strip(), "delivered to 1 queue(s)", "the resume's delivery")
    expect_hardware(s, ("powered asleep", "1"), "the module after the resume")

    s.run("tag", "add", "E200ABCD")
    s.run("focus")
    s.clear_keys()
    s.run("press", "0")
    expect("".join(chr(v) for kind, v in s.keys() if kind == "char"), "E200ABCD", "a scan after the resume")


wine_session.main(test)
