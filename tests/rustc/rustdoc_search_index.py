# Reads rustdoc's search index in either of its forms: the `search.index/` folder of rustdoc 1.95, or the one `search-index.js` of rustdoc 1.85.
"""What the formats hold is summarised at the top of run_cases.py."""

import base64
import json
import os
import re

def js_string_bytes(literal):
    """The bytes of a JavaScript string literal whose characters each stand for one byte."""
    out = bytearray()
    i = 0
    simple = {"n": 10, "r": 13, "t": 9, "0": 0, "b": 8, "f": 12, "v": 11}
    while i < len(literal):
        c = literal[i]
        if c != "\\":
            code = ord(c)
            out += bytes([code]) if code < 256 else c.encode("utf-8")
            i += 1
            continue
        e = literal[i + 1]
        if e == "x":
            out.append(int(literal[i + 2:i + 4], 16))
            i += 4
        elif e == "u":
            code = int(literal[i + 2:i + 6], 16)
            out += bytes([code]) if code < 256 else chr(code).encode("utf-8")
            i += 6
        elif e in simple:
            out.append(simple[e])
            i += 2
        else:
            out += e.encode("utf-8")
            i += 2
    return bytes(out)


def call_argument(text, function):
    m = re.match(r"^\s*" + function + r"\((['\"])(.*)\1\)\s*;?\s*$", text, re.S)
    if not m:
        raise ValueError("not a {}(...) call".format(function))
    return js_string_bytes(m.group(2))


def read_vlq(data, i):
    """One number of hex nibbles starting at data[i] (a sequence of byte values): a value below '`'
    (96) gives a nibble and goes on, one from '`' on gives the last nibble. The number and the index
    past it."""
    n = 0
    while data[i] < 96:
        n = (n << 4) | (data[i] & 0xF)
        i += 1
    return (n << 4) | (data[i] & 0xF), i + 1


def with_back_references(data, read):
    """The values of a list in which a byte from '0' to '?' (48 to 63) repeats one of the last 16 values
    remembered, most recent first; read(data, i) reads any other value at i and gives it, the index
    past it and whether it is remembered."""
    values, recent = [], []
    i = 0
    while i < len(data):
        if 48 <= data[i] < 64:
            values.append(recent[data[i] - 48])
            i += 1
            continue
        value, i, remembered = read(data, i)
        values.append(value)
        if remembered:
            recent.insert(0, value)
            del recent[16:]
    return values


def vlq_numbers(text):
    """The numbers of a run of hex-nibble numbers, with no back-references (a column's counts)."""
    data = text.encode("latin-1") if isinstance(text, str) else text
    numbers, i = [], 0
    while i < len(data):
        n, i = read_vlq(data, i)
        numbers.append(n)
    return numbers


def roaring_members(data):
    """The members of one of rustdoc's bitmaps: the portable roaring format, or a compact form."""
    if not data or data[0] == 0:
        return set()
    first = data[0]

    def u16(pos):
        return data[pos] | data[pos + 1] << 8

    if first > 0xD0:
        # A short list: one full 32-bit member, then deltas of two bytes (0xF_) or one byte (0xD_);
        # or a run of consecutive members (0xE_). The low nibble is the count.
        count = first & 0x0F
        member = u16(3) << 16 | u16(1)
        if first > 0xF0 or first < 0xE0:
            members = {member}
            pos, width = 5, (2 if first > 0xF0 else 1)
            for _ in range(count - 1):
                member += u16(pos) if width == 2 else data[pos]
                pos += width
                members.add(member)
            return members
        return set(range(member, member + count))
    if first < 0x3A:
        return {u16(1 + 4 * k + 2) << 16 | u16(1 + 4 * k) for k in range(first)}
    return portable_roaring_members(data)


def portable_roaring_members(data):
    """The members of a bitmap in the portable roaring format, with or without run containers."""
    pos = 0

    def u16():
        nonlocal pos
        v = data[pos] | data[pos + 1] << 8
        pos += 2
        return v

    def u32():
        nonlocal pos
        v = int.from_bytes(data[pos:pos + 4], "little")
        pos += 4
        return v

    cookie = u32()
    if cookie & 0xFFFF == 12347:
        count = (cookie >> 16) + 1
        runs = data[pos:pos + (count + 7) // 8]
        pos += (count + 7) // 8
        has_offsets = count >= 4
    elif cookie == 12346:
        count = u32()
        runs = bytes((count + 7) // 8)
        has_offsets = True
    else:
        raise ValueError("unknown roaring cookie {:#x}".format(cookie))
    headers = [(u16(), u16() + 1) for _ in range(count)]
    if has_offsets:
        pos += 4 * count
    members = set()
    for k, (key, cardinality) in enumerate(headers):
        base = key << 16
        if runs[k // 8] >> (k % 8) & 1:
            for _ in range(u16()):
                start, length = u16(), u16()
                members.update(range(base + start, base + start + length + 1))
        elif cardinality >= 4096:
            bits = data[pos:pos + 8192]
            pos += 8192
            members.update(base + i for i in range(65536) if bits[i // 8] >> (i % 8) & 1)
        else:
            members.update(base + u16() for _ in range(cardinality))
    return members


class SearchIndex:
    """rustdoc's search index (the `search.index/` directory), read column by column."""

    def __init__(self, directory):
        self.directory = directory
        root = open(os.path.join(directory, "root.js"), encoding="utf-8").read()
        self.meta = json.loads(call_argument(root, "rr_").decode("utf-8"))
        self.columns = {}

    def column(self, name):
        if name not in self.columns:
            self.columns[name] = self._load(name)
        return self.columns[name]

    def _load(self, name):
        meta = self.meta[name]
        counts = vlq_numbers(meta["N"])
        hashes = base64.b64decode(meta["H"])
        empty = roaring_members(base64.b64decode(meta["E"]))
        rows = {}
        row = 0
        for bucket, count in enumerate(counts):
            file_name = hashes[bucket * 6:(bucket + 1) * 6].hex() + ".js"
            text = open(os.path.join(self.directory, name, file_name), encoding="utf-8").read()
            items = column_items(call_argument(text, "rd_"))
            if len(items) != count:
                raise ValueError("column {} bucket {}: {} items, {} expected".format(
                    name, bucket, len(items), count))
            for item in items:
                while row in empty:
                    rows[row] = b""
                    row += 1
                rows[row] = item
                row += 1
        return rows

    def alias_rows(self, alias):
        names = self.column("name")
        aliases = self.column("alias")
        return [r for r, n in names.items() if n.decode("utf-8") == alias and aliases.get(r)]

    def alias_target(self, row):
        return json.loads(self.column("alias")[row].decode("utf-8"))

    def name(self, row):
        value = self.column("name").get(row)
        return value.decode("utf-8") if value is not None else None

    def entry(self, row):
        value = self.column("entry").get(row)
        return json.loads(value.decode("utf-8")) if value else None

    def alias_targets(self, alias):
        """(name, item type number, parent name or None) of each item the alias leads to."""
        targets = []
        for row in self.alias_rows(alias):
            target = self.alias_target(row)
            entry = self.entry(target)
            parent = self.name(entry[4] - 1) if entry and entry[4] else None
            targets.append((self.name(target), entry[1] if entry else None, parent))
        return targets


def column_items(data):
    """The items of one bucket of a data column: length-prefixed byte strings and back-references."""

    def item(data, i):
        n, i = read_vlq(data, i)
        return data[i:i + n], i + n, True

    return with_back_references(data, item)


def js_string_text(literal):
    """The text of a JavaScript string literal's body."""
    out = []
    i = 0
    simple = {"n": "\n", "r": "\r", "t": "\t", "0": "\0", "b": "\b", "f": "\f", "v": "\v"}
    while i < len(literal):
        c = literal[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        e = literal[i + 1]
        if e == "x":
            out.append(chr(int(literal[i + 2:i + 4], 16)))
            i += 4
        elif e == "u":
            out.append(chr(int(literal[i + 2:i + 6], 16)))
            i += 6
        else:
            out.append(simple.get(e, e))
            i += 2
    # \u escapes of a pair of surrogates stand for one character.
    return "".join(out).encode("utf-16", "surrogatepass").decode("utf-16")


def vlq_hex_values(text):
    """The values of one of rustdoc's VLQ-hex lists of plain numbers (`search-index.js`): a number of
    hex nibbles whose lowest bit is the sign; '`' alone is 0 and is not remembered, and '0' to '?'
    repeat one of the last 16 numbers written out."""

    def value(data, i):
        if data[i] == 96:
            return 0, i + 1, False
        n, i = read_vlq(data, i)
        return (-(n >> 1) if n & 1 else n >> 1), i, True

    return with_back_references(text.encode("latin-1"), value)


class SearchIndexFile:
    """rustdoc's search index as one file (`search-index.js`, rustdoc 1.85): a JSON list of
    [crate, corpus] rows, where the corpus holds the items' names (`n`), their item types as letters
    from 'A' (`t`), their parents as VLQ-hex numbers into the path list, 0 for none (`i`, `p`), and the
    aliases, lower-cased, each with the indices of the items it leads to (`a`)."""

    def __init__(self, path, crate):
        text = open(path, encoding="utf-8").read()
        m = re.search(r"JSON\.parse\('((?:[^'\\]|\\.)*)'\)", text, re.S)
        if not m:
            raise ValueError("{}: no JSON.parse('...') in it".format(path))
        rows = json.loads(js_string_text(m.group(1)))
        corpora = {name: corpus for name, corpus in rows}
        if crate not in corpora:
            raise ValueError("{}: no crate {} in it (crates: {})".format(path, crate, sorted(corpora)))
        self.corpus = corpora[crate]
        self.parents = vlq_hex_values(self.corpus["i"])

    def alias_targets(self, alias):
        """(name, item type number, parent name or None) of each item the alias leads to. rustdoc
        keeps the alias lower-cased, so that is how it is looked up."""
        names, types, paths = self.corpus["n"], self.corpus["t"], self.corpus["p"]
        targets = []
        for item in self.corpus.get("a", {}).get(alias.lower(), []):
            parent = self.parents[item]
            targets.append((names[item], ord(types[item]) - 65, paths[parent - 1][1] if parent > 0 else None))
        return targets


def open_search_index(docdir, crate):
    """The search index rustdoc wrote into docdir, in whichever form it is there."""
    if os.path.isdir(os.path.join(docdir, "search.index")):
        return SearchIndex(os.path.join(docdir, "search.index"))
    if os.path.isfile(os.path.join(docdir, "search-index.js")):
        return SearchIndexFile(os.path.join(docdir, "search-index.js"), crate)
    raise ValueError("no search index in {} (it holds {})".format(docdir, sorted(os.listdir(docdir))))
