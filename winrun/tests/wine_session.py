"""One Wine run of the handheld: a prefix shared by the tests of one build, made once
(prepare_prefix.py), its registry put back to the prefix's first state and the handheld's
files laid out afresh for every session; the stand-in DLLs in the Windows folder, the
deliverables and the installer in C:\\cab (the package), the driver and the key recorder at
C:\\. Every command of the driver runs as its own Wine process; the session ends with
`wineserver -k`, so that nothing of it is left running."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

STAND_INS = ["coredll.dll", "aygshell.dll", "commctrl.dll", "gpsapi.dll", "ceddk.dll", "CVAPI.dll", "stapi_ce.dll"]
PACKAGE = ["Tagwright.exe", "TagTrigger.exe", "TagLexicon_0409.dll", "CabHook.dll", "wceload.exe"]
TOOLS = ["handheld.exe", "keyrecorder.exe"]
REGISTRY_FILES = ["system.reg", "user.reg", "userdef.reg"]
SCREEN = "480x640x24"  # the handheld's portrait VGA screen


def wine_env(prefix):
    env = dict(os.environ)
    env.update({"WINEPREFIX": prefix, "WINEARCH": "win64", "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": "mscoree,mshtml="})
    return env


def prepare(prefix):
    """Boots a fresh prefix and keeps its registry as the first state of every session."""
    env = wine_env(prefix)
    if os.path.exists(prefix):
        shutil.rmtree(prefix)
    subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, check=True)
    pristine = os.path.join(prefix, "pristine")
    os.makedirs(pristine)
    for name in REGISTRY_FILES:
        shutil.copy2(os.path.join(prefix, name), pristine)


class Failure(Exception):
    pass


class Session:
    def __init__(self, bin_dir, prefix):
        self.bin = bin_dir
        self.prefix = prefix
        self.env = wine_env(prefix)
        self.drive = os.path.join(prefix, "drive_c")
        self.windows = os.path.join(self.drive, "windows")
        self.background = []
        self.keys_mark = 0
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stderr=subprocess.DEVNULL)
        for name in REGISTRY_FILES:
            shutil.copy2(os.path.join(prefix, "pristine", name), prefix)
        for path in ["Program Files/Tagwright", "cab", "windows/Start Menu"]:
            shutil.rmtree(os.path.join(self.drive, path), ignore_errors=True)
        for name in ["Tagwright.exe", "TagTrigger.exe", "TagLexicon_0409.dll", "handheld.state", "keys.log"]:
            path = os.path.join(self.windows, name)
            if os.path.exists(path):
                os.remove(path)
        os.makedirs(os.path.join(self.drive, "cab"))
        for name in STAND_INS:
            shutil.copy2(os.path.join(bin_dir, name), self.windows)
        for name in PACKAGE:
            shutil.copy2(os.path.join(bin_dir, name), os.path.join(self.drive, "cab"))
        for name in TOOLS:
            shutil.copy2(os.path.join(bin_dir, name), self.drive)

    def run(self, *args, check=True, timeout=120):
        """Runs the driver; its output, or Failure with its error when it refused."""
        # Files, not pipes: a program the driver starts inherits its output, and a pipe would stay
        # open as long as that program runs.
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            code = subprocess.run(["wine", "C:\\handheld.exe", *args], env=self.env, cwd=self.drive, stdout=out,
                                  stderr=err, timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            stdout, stderr = out.read(), err.read()
        if check and code != 0:
            raise Failure("handheld %s: exit %d: %s%s" % (" ".join(args), code, stdout, stderr))
        return stdout

    def spawn(self, program, *args):
        """Starts a program of the run in the background; its output is collected at the end."""
        process = subprocess.Popen(["wine", program, *args], env=self.env, cwd=self.drive,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.background.append(process)
        return process

    def start_key_recorder(self):
        self.spawn("C:\\keyrecorder.exe")
        wait_for(lambda: os.path.exists(os.path.join(self.windows, "keys.log")), "the key recorder")

    def keys(self):
        """The key messages the focused application received since clear_keys: ("down"|"up"|"char", value)."""
        with open(os.path.join(self.windows, "keys.log")) as log:
            log.seek(self.keys_mark)
            return [(kind, int(value)) for kind, value in (line.split() for line in log if line.strip())]

    def clear_keys(self):
        """Later calls of keys() report only what comes after this; the recorder's log stays whole."""
        self.keys_mark = os.path.getsize(os.path.join(self.windows, "keys.log"))

    def installer(self, answer, *args):
        """The CAB installer's steps, its hooks' question answered with `answer`. The question is
        waited for as long as the installer runs (a loaded machine can take the driver's whole
        wait to bring it up); a failure tells how far the installer came."""
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            installer = subprocess.Popen(["wine", "C:\\cab\\wceload.exe", *args], env=self.env, cwd=self.drive,
                                         stdout=out, stderr=err)

            def failed(why):
                installer.kill()
                installer.wait()
                out.seek(0)
                err.seek(0)
                return Failure("the installer (%s): %s\n its steps: %r\n its errors: %r" %
                               (" ".join(args) or "install", why, out.read().splitlines(), err.read()))

            deadline = time.monotonic() + 60
            while True:
                try:
                    self.run("answer", answer)
                    break
                except Failure as failure:
                    if "no box open" not in str(failure):
                        raise failed(str(failure))
                    if installer.poll() is not None:
                        raise failed("ended with %d before its question was answered (%s)" %
                                     (installer.returncode, failure))
                    if time.monotonic() > deadline:
                        raise failed("its question did not come in 60 s (%s)" % failure)
            try:
                installer.wait(timeout=60)
            except subprocess.TimeoutExpired:
                raise failed("did not end in 60 s after its question was answered")
            out.seek(0)
            return out.read().splitlines()

    def install(self):
        """The CAB installer through CabHook's hooks, Yes to the reboot, then the reboot."""
        steps = self.installer("YES")
        boot = self.run("reboot")
        return steps, boot

    def registry(self, key, value):
        """A value as `reg query` shows it: its type and data, or None."""
        result = subprocess.run(["wine", "reg", "query", key, "/v", value], env=self.env, capture_output=True,
                                text=True)
        for line in result.stdout.splitlines():
            parts = line.split(None, 2)
            if len(parts) >= 2 and parts[0].lower() == value.lower():
                return (parts[1], parts[2].strip() if len(parts) > 2 else "")
        return None

    def set_registry(self, key, value, data, kind="REG_SZ"):
        subprocess.run(["wine", "reg", "add", key, "/v", value, "/t", kind, "/d", str(data), "/f"], env=self.env,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        for process in self.background:
            try:
                process.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()


def expect(actual, expected, what):
    if actual != expected:
        raise Failure("%s:\n expected %r\n actual   %r" % (what, expected, actual))


def wait_for(condition, what, seconds=30):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


def parse_screen(text):
    """The driver's screen as [(window line, {control id: (class, text, state)})]."""
    windows = []
    for line in text.splitlines():
        if line.startswith("window "):
            windows.append((line, {}))
        elif line.startswith("  control ") and windows:
            rest = line[len("  control "):]
            ident, rest = rest.split(" ", 1)
            cls = rest.split(" ", 1)[0][len("class="):]
            start = rest.index('text="') + len('text="')
            end = rest.rindex('"')
            windows[-1][1][int(ident)] = (cls, rest[start:end], rest[end + 1:].strip())
    return windows


def main(test):
    """Runs test(session) in a session of the prefix given as argv[2], with the build's bin as argv[1]."""
    session = Session(sys.argv[1], sys.argv[2])
    try:
        test(session)
    except Failure as failure:
        print("FAILED:", failure)
        print(session.run("log", check=False))
        sys.exit(1)
    finally:
        session.close()
    print("passed")
