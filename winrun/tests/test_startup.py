"""Installation, start-up and exit under Wine. Compares: the CAB installer's steps with the
hooks' order (Install_Init, whose box asks about the reboot and is answered Yes, then
Install_Exit, which resets the handheld, so no step after it); the boot with the serial
driver up; the main status dialog's texts after the splash; the scan button's mapping to
TagTrigger while Tagwright runs, and the camera's mapping back after the Exit button; the
removal's steps (Uninstall_Init, the files, Uninstall_Exit, whose reboot question is answered
No) with the serial driver switched off and the program gone."""
import os

import wine_session
from wine_session import Failure, expect, parse_screen

BUTTON_KEY = "HKCU\\ControlPanel\\Keybd\\PressRelease\\0"
MAIN_TEXTS = {1053: "Tagwright", 1054: "Version 1.0.3", 1058: "Region:", 1057: "North America (FCC)",
              1060: "Pod revision:", 1059: "3.1", 1062: "Hardware:", 1061: "UHF-M9 1.0", 1064: "Firmware:",
              1063: "2.3.1", 1051: "Settings", 1052: "Exit", 1055: "Start Tagwright when the device starts",
              1056: "Start minimized"}



def test(s):
    s.set_registry(BUTTON_KEY, "AppName", "\\Windows\\camera.exe")
    steps, boot = s.install()
    expect(steps, ["calling Install_Init (previously installed: no)", "Install_Init returned codeINSTALL_INIT_CONTINUE",
                   "calling Install_Exit"], "the installer's steps")
    expect(boot.strip(), "serial driver up", "the boot after the installation")
    expect(s.registry("HKLM\\Drivers\\BuiltIn\\Serial3", "Enable"), ("REG_DWORD", "0x1"), "the serial driver's switch")

    expect(s.run("start").strip(), "main dialog up", "start")
    dialogs = [controls for line, controls in parse_screen(s.run("screen")) if 1052 in controls]
    if len(dialogs) != 1:
        raise Failure("one main status dialog expected:\n" + s.run("screen"))
    texts = {ident: dialogs[0][ident][1] for ident in MAIN_TEXTS}
    expect(texts, MAIN_TEXTS, "the main status dialog's texts")
    expect(s.registry(BUTTON_KEY, "AppName"), ("REG_SZ", "\\Windows\\TagTrigger.exe"), "the button's program")

    s.run("tap", "1052")
    s.run("wait-exit")
    expect(s.registry(BUTTON_KEY, "AppName"), ("REG_SZ", "\\Windows\\camera.exe"), "the button's program after exit")

    expect(s.installer("NO", "/uninstall"), ["calling Uninstall_Init", "Uninstall_Init returned codeUNINSTALL_INIT_CONTINUE",
                                             "calling Uninstall_Exit", "removal complete"], "the removal's steps")
    expect(s.registry("HKLM\\Drivers\\BuiltIn\\Serial3", "Enable"), ("REG_DWORD", "0x0"), "the switch after removal")
    program = os.path.join(s.drive, "Program Files", "Tagwright", "Tagwright.exe")
    expect(os.path.exists(program), False, "the program after removal")


wine_session.main(test)
