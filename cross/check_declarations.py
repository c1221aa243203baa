#!/usr/bin/env python3
"""Compares hostce's declarations of desktop Win32 names with mingw-w64's.

The host declares the platform's base itself (hostce/include/*.h, ce/*.h and rc/*.h: types,
kernel, windows, common controls, strsafe), where the Windows builds take mingw-w64's Win32
headers, corrected for CE in cross/include. The CE-only headers in hostce/include/ce_only are
one set that every build includes, so they are not read here. This script writes a C++ file
that the cross build compiles against the Windows builds' headers. Every name hostce declares
must be declared there too, with
  - a macro's value (numbers and handles compared as 32-bit words, texts character by
    character, an alias of a function by the name it expands to),
  - a function's return and parameter types (the host has no calling conventions, so the
    platform's may be any),
  - a type's definition (fixed-width host types by size and signedness), and a structure's
    fields in hostce's order with hostce's types, nothing after the last one.
A difference stops the cross build: the compiler names the declaration, or the assembler
prints both values. Names in HOST_SHAPED are hostce's on purpose and are not compared.

Usage: check_declarations.py --hostce hostce/include -o declarations_check.cpp
"""
import argparse
import pathlib
import re
import sys

# Declarations whose hostce shape is the host's by design, with the reason.
HOST_SHAPED = {
    "CRITICAL_SECTION": "its fields are the host's implementation; the device code never reads them",
}

# Macros that are words of the language rather than values: linkage, calling conventions and
# parameter annotations, which the host defines empty.
LANGUAGE_WORDS = {"const", "void", "extern", '"C"'}

FIXED_WIDTH = re.compile(r"\b(u?int(8|16|32|64|ptr)_t|char16_t)\b")
CALLING_CONVENTIONS = {"WINAPI", "WINAPIV", "CALLBACK", "APIENTRY"}


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return text.replace("\\\n", " ")


class Header:
    """The declarations of hostce's platform headers, by kind."""

    def __init__(self):
        self.macros = []  # (name, body) of each object-like definition: rc/ repeats some
        self.functions = {}  # name -> (return type, parameters, variadic)
        self.typedefs = {}  # name -> type text, with {} where the name goes
        self.handles = []
        self.structs = {}  # name -> list of fields or groups

    def read(self, path):
        code_lines = []
        skipping = 0
        for line in strip_comments(path.read_text()).splitlines():
            stripped = line.strip()
            if skipping:
                if stripped.startswith("#if"):
                    skipping += 1
                elif stripped.startswith("#endif"):
                    skipping -= 1
                continue
            if stripped == "#ifdef __cplusplus":  # the language's glue and the host's own asserts
                skipping = 1
                continue
            match = re.match(r"#\s*define\s+(\w+)(\(?)\s*(.*)$", stripped)
            if match:
                if not match.group(2) and (match.group(1), match.group(3).strip()) not in self.macros:
                    self.macros.append((match.group(1), match.group(3).strip()))
                continue
            if stripped.startswith("#"):
                continue
            code_lines.append(line)
        for statement in split_top_level(" ".join(code_lines), ";"):
            self.statement(" ".join(statement.split()), path)

    def statement(self, text, path):
        if not text:
            return
        match = re.fullmatch(r"DECLARE_HANDLE\((\w+)\)", text)
        if match:
            self.handles.append(match.group(1))
            return
        if text.startswith("EXTERN_C "):
            self.function(text[len("EXTERN_C "):], path)
            return
        if re.fullmatch(r"(struct|union) \w+", text):
            return  # a forward declaration of a tag
        match = re.fullmatch(r"typedef struct( \w+)? \{(.*)\} (.+)", text)
        if match:
            body, declarators = match.group(2), match.group(3)
            names = [d.strip() for d in declarators.split(",")]
            self.structs[names[0]] = parse_fields(body)
            for declarator in names[1:]:
                self.typedefs[declarator.lstrip("* ")] = names[0] + " *{}" if declarator.startswith("*") else names[0] + " {}"
            return
        match = re.fullmatch(r"typedef (.+?)\s*\(\s*(\w+)?\s*\*\s*(\w+)\s*\)\s*\((.*)\)", text)
        if match:
            self.typedefs[match.group(3)] = (match.group(1), match.group(4))  # a function pointer
            return
        match = re.fullmatch(r"typedef (.+)", text)
        if match:
            self.typedef(match.group(1))
            return
        sys.exit(f"check_declarations.py: {path.name}: cannot read '{text}'")

    def function(self, text, path):
        match = re.fullmatch(r"(.+?)\s*\b(\w+)\s*\((.*)\)", text)
        if not match:
            sys.exit(f"check_declarations.py: {path.name}: cannot read function '{text}'")
        result = match.group(1).split()
        while result and result[-1] in CALLING_CONVENTIONS:
            result.pop()
        self.functions[match.group(2)] = (" ".join(result), match.group(3))

    def typedef(self, text):
        # "BOOL *PBOOL, *LPBOOL" or "struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED"
        first, *rest = split_top_level(text, ",")
        match = re.fullmatch(r"(.+?)([\s*]+)(\w+)", first.strip())
        base = match.group(1).strip()
        for declarator in [match.group(2) + match.group(3)] + rest:
            declarator = declarator.strip()
            name = declarator.lstrip("* ")
            stars = declarator[: len(declarator) - len(name)].replace(" ", "")
            if base.startswith("struct "):
                self.typedefs[name] = None  # a name for a tag: only its existence is the platform's
            else:
                self.typedefs[name] = f"{base} {stars}{{}}"


def split_top_level(text, separator):
    """Splits at separators outside braces and parentheses."""
    parts, depth, current = [], 0, []
    for char in text:
        if char in "{(":
            depth += 1
        elif char in "})":
            depth -= 1
        if char == separator and depth == 0:
            parts.append("".join(current).strip())
            current = []
        else:
            current.append(char)
    if "".join(current).strip():
        parts.append("".join(current).strip())
    return parts


def parse_fields(body):
    """A structure's fields: (name, declaration with {} for the name), or a list of those for
    an anonymous union, whose members share its place."""
    fields = []
    for item in split_top_level(body, ";"):
        item = " ".join(item.split())
        match = re.fullmatch(r"union \{(.*)\}", item)
        if match:
            fields.append(parse_fields(match.group(1)))
            continue
        match = re.fullmatch(r"(.+?)\b(\w+)\s*((\[[^\]]*\]\s*)*)", item)
        fields.append((match.group(2), f"{match.group(1).strip()} {{}}{match.group(3)}"))
    return fields


class Writer:
    def __init__(self):
        self.lines = []  # declarations and static assertions
        self.values = []  # assembler comparisons, the body of one function
        self.counter = 0

    def unique(self):
        self.counter += 1
        return f"t{self.counter}"

    def assertion(self, condition, message):
        self.lines.append(f'static_assert({condition}, "{message}");')

    def value(self, name, body):
        if '"' in body:
            self.assertion(f"ce_check::same_text({name}, {body})", f"{name}: hostce's text is not the platform's")
        else:
            self.values.append(f'CE_CHECK_VALUE({name}, "{name}: the platform\'s is %c0, hostce\'s %c1", ({body}));')

    def alias(self, name, target):
        self.assertion(f'ce_check::same_text(CE_CHECK_TEXT({name}), "{target}")',
                       f"{name}: hostce's alias is not the platform's")

    def function(self, name, result, parameters):
        variadic = parameters.endswith("...")
        form = "ce_check::variadic" if variadic else "ce_check::fixed"
        parameters = parameters[: -len("...")].rstrip(" ,") if variadic else parameters
        self.lines.append(f"namespace check_{name} {{")
        self.lines.append(f"typedef {result} host_type({parameters});")
        # Whether the platform's function (overloaded or not) converts to F exactly.
        self.lines.append(f"template <class F> char matches(decltype(static_cast<F>(&::{name}))*);")
        self.lines.append("template <class F> long matches(...);")
        self.assertion(f"sizeof(matches<{form}<host_type>::cdecl_pointer>(0)) == 1 || "
                       f"sizeof(matches<{form}<host_type>::stdcall_pointer>(0)) == 1",
                       f"{name}: hostce's return or parameter types are not the platform's")
        self.lines.append("}")

    def typedef(self, name, definition):
        if definition is None:
            self.lines.append(f"typedef {name} exists_{self.unique()};")
        elif isinstance(definition, tuple):
            result, parameters = definition
            host = self.unique()
            self.lines.append(f"typedef {result} {host}({parameters});")
            self.assertion(f"std::is_same<ce_check::plain<{name}>::type, {host}>::value",
                           f"{name}: hostce's function type is not the platform's")
        elif FIXED_WIDTH.search(definition):
            host = self.unique()
            self.lines.append(f"typedef {definition.format(host)};")
            self.assertion(f"sizeof({name}) == sizeof({host}) && "
                           f"std::is_signed<{name}>::value == std::is_signed<{host}>::value",
                           f"{name}: hostce's size or signedness is not the platform's")
        else:
            host = self.unique()
            self.lines.append(f"typedef {definition.format(host)};")
            self.assertion(f"std::is_same<{name}, {host}>::value", f"{name}: hostce's type is not the platform's")

    def struct(self, name, fields):
        previous = None
        ends = []
        for entry in fields:
            group = entry if isinstance(entry, list) else [entry]
            place = None
            ends = []
            for field, declaration in group:
                host = self.unique()
                self.lines.append(f"typedef {declaration.format(host)};")
                self.assertion(f"std::is_same<decltype({name}::{field}), {host}>::value",
                               f"{name}.{field}: hostce's type is not the platform's")
                offset = f"offsetof({name}, {field})"
                ends.append(f"{offset} + sizeof({name}::{field})")
                if place is None:
                    place = offset
                    if previous is not None:
                        self.assertion(f"{previous} < {offset}", f"{name}.{field}: not in hostce's order")
                else:
                    self.assertion(f"{place} == {offset}", f"{name}.{field}: hostce shares its place, the platform not")
            previous = place or previous
        if ends:  # nothing after the last field
            end = ends[0] if len(ends) == 1 else f"ce_check::largest({', '.join(ends)})"
            self.assertion(f"sizeof({name}) == ce_check::round_up({end}, alignof({name}))",
                           f"{name}: the platform's has fields after hostce's last")


PRELUDE = r"""
#include <stddef.h>
#include <stdint.h>
#include <type_traits>

namespace ce_check {
// A function type without its calling convention, which the host does not have.
template <class F> struct plain { typedef F type; };
template <class R, class... A> struct plain<R (*)(A...)> { typedef R type(A...); };
template <class R, class... A> struct plain<R(__stdcall*)(A...)> { typedef R type(A...); };
template <class R, class... A> struct plain<R (*)(A..., ...)> { typedef R type(A..., ...); };

// Pointers to a function of hostce's type in each convention the platform may give it.
template <class F> struct fixed;
template <class R, class... A> struct fixed<R(A...)> {
    typedef R (*cdecl_pointer)(A...);
    typedef R(__stdcall* stdcall_pointer)(A...);
};
template <class F> struct variadic;  // always the C convention
template <class R, class... A> struct variadic<R(A...)> {
    typedef R (*cdecl_pointer)(A..., ...);
    typedef R (*stdcall_pointer)(A..., ...);
};

template <class A, class B> constexpr bool same_text(const A* a, const B* b) {
    return static_cast<unsigned>(*a) == static_cast<unsigned>(*b) && (*a == 0 || same_text(a + 1, b + 1));
}
constexpr size_t round_up(size_t n, size_t alignment) { return (n + alignment - 1) / alignment * alignment; }
constexpr size_t largest(size_t a) { return a; }
template <class... More> constexpr size_t largest(size_t a, size_t b, More... more) {
    return largest(a > b ? a : b, more...);
}
}  // namespace ce_check

#define CE_CHECK_TEXT_(...) #__VA_ARGS__
#define CE_CHECK_TEXT(x) CE_CHECK_TEXT_(x)
// Both values as 32-bit words, compared by the assembler: a handle's value is no constant
// expression in C++, but it is a constant operand.
#define CE_CHECK_VALUE(name, message, host)                                                   \
    __asm__(".if %c0 - %c1\n.error \"" message "\"\n.endif" ::"i"((unsigned)(ULONG_PTR)(name)), \
            "i"((unsigned)(ULONG_PTR)host))
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--hostce", required=True, type=pathlib.Path, help="hostce/include")
    parser.add_argument("-o", "--output", required=True, type=pathlib.Path)
    args = parser.parse_args()

    header = Header()
    top_level = sorted(args.hostce.glob("*.h"))
    for path in top_level + sorted((args.hostce / "ce").glob("*.h")) + sorted((args.hostce / "rc").glob("*.h")):
        header.read(path)

    out = Writer()
    macro_names = {name for name, _ in header.macros}
    for name, body in sorted(header.macros):
        if name in HOST_SHAPED or not body or set(body.split()) <= LANGUAGE_WORDS:
            continue
        if re.fullmatch(r"\w+", body) and body in header.functions:
            out.alias(name, body)
        elif re.fullmatch(r"[A-Za-z_]\w*", body) and body not in macro_names:
            continue  # an alias of a function-like macro: not a value
        else:
            out.value(name, body)
    for name, (result, parameters) in sorted(header.functions.items()):
        if name not in HOST_SHAPED:
            out.function(name, result, parameters)
    for name in header.handles:
        out.assertion(f"std::is_pointer<{name}>::value", f"{name}: the platform's is no handle")
    for name, definition in sorted(header.typedefs.items()):
        if name not in HOST_SHAPED:
            out.typedef(name, definition)
    for name, fields in sorted(header.structs.items()):
        if name not in HOST_SHAPED:
            out.struct(name, fields)

    # strsafe.h's deprecation of the unbounded calls would hide their declarations.
    includes = "#define STRSAFE_NO_DEPRECATE\n" + "".join(f"#include <{path.name}>\n" for path in top_level)
    args.output.write_text(
        "// Generated by cross/check_declarations.py from hostce's platform headers; do not edit.\n"
        + includes + PRELUDE + "\n" + "\n".join(out.lines) + "\n\nvoid ce_check_values() {\n"
        + "".join(f"    {line}\n" for line in out.values) + "}\n")
    print(f"check_declarations.py: {len(header.macros)} macros, "
          f"{len(header.functions)} functions, {len(header.typedefs) + len(header.handles)} types, "
          f"{len(header.structs)} structures of hostce compared")


if __name__ == "__main__":
    main()
