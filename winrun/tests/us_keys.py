"""The key events a record must make, from the US keyboard table of the host's keystroke tests
(tests/scan/type_text_test.cpp, kUsKeys), read from that file so that both runs are held to
the one table."""
import re

VK = {"VK_OEM_MINUS": 0xBD, "VK_OEM_PLUS": 0xBB, "VK_OEM_3": 0xC0, "VK_OEM_4": 0xDB, "VK_OEM_6": 0xDD,
      "VK_OEM_5": 0xDC, "VK_OEM_1": 0xBA, "VK_OEM_7": 0xDE, "VK_OEM_COMMA": 0xBC, "VK_OEM_PERIOD": 0xBE,
      "VK_OEM_2": 0xBF, "VK_SPACE": 0x20, "VK_TAB": 0x09, "VK_RETURN": 0x0D}
VK_SHIFT = 0x10
ESCAPES = {"\\\\": "\\", "\\'": "'", "\\t": "\t", "\\r": "\r", "\\n": "\n"}


def char_of(literal):
    if literal == "0":
        return None
    body = literal[2:-1]  # u'x'
    return ESCAPES.get(body, body)


def read_table(path):
    source = open(path, encoding="utf-8").read()
    block = source[source.index("const UsKey kUsKeys[]"):]
    block = block[block.index("{") + 1:block.index("};")]
    table = []
    for vk, plain, shifted in re.findall(r"\{\s*([^,]+?)\s*,\s*(u'(?:\\.|[^'])'|0)\s*,\s*(u'(?:\\.|[^'])'|0)\s*\}", block):
        code = VK[vk] if vk in VK else (int(vk) if vk.isdigit() else ord(vk[1]))
        table.append((code, char_of(plain), char_of(shifted)))
    return table


def expected_events(text, table):
    """("down"|"up", virtual key) for every character, as the host tests expect them."""
    events = []
    for c in text:
        if "a" <= c <= "z":
            events += [("down", ord(c.upper())), ("up", ord(c.upper()))]
            continue
        if "A" <= c <= "Z":
            events += [("down", VK_SHIFT), ("down", ord(c)), ("up", ord(c)), ("up", VK_SHIFT)]
            continue
        for vk, plain, shifted in table:
            if plain == c:
                events += [("down", vk), ("up", vk)]
                break
            if shifted == c:
                events += [("down", VK_SHIFT), ("down", vk), ("up", vk), ("up", VK_SHIFT)]
                break
        else:
            events += [("down", ord(c)), ("up", ord(c))]
    return events
