#!/usr/bin/env python3
"""check_declarations.py fails the cross build on each kind of difference, naming it.

Each case changes one declaration in a copy of hostce's headers, generates the check and
compiles it as the cross build does; the compile must fail with the case's message. The
unchanged copy must compile.

Usage: check_declarations_test.py <cross compiler> <source root>
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

# Columns: header under hostce/include, its text, the changed text, the expected message.
CASES = [
    ("commctrl.h", "#define PSBTN_CANCEL 5", "#define PSBTN_CANCEL 4", "PSBTN_CANCEL: the platform's is 5, hostce's 4"),
    ("commctrl.h", 'u"msctls_progress32"', 'u"msctls_progress"', "PROGRESS_CLASSW: hostce's text is not the platform's"),
    ("ce/kernel.h", "WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)",
     "WaitForSingleObject(HANDLE hHandle, UINT dwMilliseconds)",
     "WaitForSingleObject: hostce's return or parameter types are not the platform's"),
    ("ce/kernel.h", "EXTERN_C DWORD WINAPI GetLastError(void);", "EXTERN_C UINT WINAPI GetLastError(void);",
     "GetLastError: hostce's return or parameter types are not the platform's"),
    ("ce/base.h", "typedef uint32_t DWORD;", "typedef int32_t DWORD;",
     "DWORD: hostce's size or signedness is not the platform's"),
    ("ce/base.h", "typedef const void *LPCVOID;", "typedef void *LPCVOID;", "LPCVOID: hostce's type is not the platform's"),
    ("ce/kernel.h", "    HANDLE hThread;\n    DWORD dwProcessId;", "    DWORD dwProcessId;\n    HANDLE hThread;",
     "PROCESS_INFORMATION.hThread: not in hostce's order"),
    ("ce/kernel.h", "    HANDLE hStdOutput;\n    HANDLE hStdError;", "    HANDLE hStdOutput;",
     "STARTUPINFOW: the platform's has fields after hostce's last"),
    ("ce/base.h", "    BOOL bInheritHandle;", "    DWORD bInheritHandle;",
     "SECURITY_ATTRIBUTES.bInheritHandle: hostce's type is not the platform's"),
    ("ce/kernel.h", "#define STILL_ACTIVE 259", "#define STILL_ACTIVE 259\n#define STILL_INVENTED 99",
     "'STILL_INVENTED' was not declared"),
]


def compile_flags(include_dirs):
    return ["-std=c++11", "-Wall", "-Wextra", "-pedantic", "-Werror", "-DUNICODE", "-D_UNICODE",
            *(f"-I{d}" for d in include_dirs)]


def check(compiler, script, include_dirs, hostce, platform_header=None):
    generated = hostce.parent / "declarations_check.cpp"
    subprocess.run([sys.executable, script, "--hostce", hostce, "-o", generated], check=True, capture_output=True)
    forced = ["-include", platform_header] if platform_header else []
    result = subprocess.run([compiler, *compile_flags(include_dirs), *forced, "-c", generated,
                             "-o", hostce.parent / "check.o"],
                            capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
    return result.returncode, result.stdout + result.stderr


def precompile_platform_headers(compiler, include_dirs, work):
    """The platform's headers that the generated check starts with, precompiled: they are most of
    each compile's time, and no case changes them. None if they do not precompile."""
    lines = []
    for line in (work / "declarations_check.cpp").read_text().splitlines():
        if line.startswith("//") or not line:
            continue
        if not line.startswith(("#define", "#include")):
            break
        lines.append(line)
    header = work / "platform_headers.h"
    header.write_text("\n".join(lines) + "\n")
    result = subprocess.run([compiler, *compile_flags(include_dirs), "-x", "c++-header", header,
                             "-o", work / "platform_headers.h.gch"], capture_output=True)
    return header if result.returncode == 0 else None


def main():
    compiler, root = sys.argv[1], pathlib.Path(sys.argv[2])
    script = root / "cross/check_declarations.py"
    # The Windows builds' headers: mingw-w64's corrected for CE, and the CE-only ones.
    include_dirs = [root / "cross/include", root / "hostce/include/ce_only"]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        hostce = pathlib.Path(work) / "include"
        shutil.copytree(root / "hostce/include", hostce)
        status, output = check(compiler, script, include_dirs, hostce)
        if status != 0:
            print(f"FAIL unchanged headers: the check does not compile\n{output}")
            failures += 1
        platform_header = precompile_platform_headers(compiler, include_dirs, pathlib.Path(work))
        for header, text, changed, message in CASES:
            shutil.rmtree(hostce)
            shutil.copytree(root / "hostce/include", hostce)
            path = hostce / header
            source = path.read_text()
            assert text in source, f"{header} no longer holds {text!r}"
            path.write_text(source.replace(text, changed, 1))
            status, output = check(compiler, script, include_dirs, hostce, platform_header)
            if status == 0 or message not in output:
                print(f"FAIL {header}: {changed!r} should fail with {message!r}; status {status}\n{output[-2000:]}")
                failures += 1
            else:
                print(f"ok   {message}")
    print(f"{len(CASES) + 1 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
