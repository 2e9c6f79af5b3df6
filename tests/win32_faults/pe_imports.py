#!/usr/bin/env python3
"""Reads and rewrites the import directory of a Windows executable (PE32 or PE32+).

  pe_imports.py def EXE DLL DEF WRAPPED...   writes to DEF the module definition of a stand-in
      for DLL: every name EXE imports from DLL forwarded to it, but each WRAPPED entry,
      NAME=SYMBOL, exported from the stand-in's own SYMBOL (NAME alone when not imported).
  pe_imports.py rename EXE DLL NEW COPY  copies EXE to COPY with its import of DLL taken from NEW,
      a name of the same length, so nothing else in the file moves.
"""
import struct
import sys


class Image:
    def __init__(self, data):
        self.data = data
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise SystemExit("not a PE image")
        sections = struct.unpack_from("<H", data, pe + 6)[0]
        optional_size = struct.unpack_from("<H", data, pe + 20)[0]
        optional = pe + 24
        self.pe32_plus = struct.unpack_from("<H", data, optional)[0] == 0x20B
        directories = optional + (112 if self.pe32_plus else 96)
        self.import_rva = struct.unpack_from("<I", data, directories + 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            size, rva, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((rva, max(size, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return rva - start + raw
        raise SystemExit("address %#x lies in no section" % rva)

    def string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def imports(self):
        """Yields each imported module's name, the name's file offset and its imported names."""
        at = self.offset(self.import_rva)
        while True:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, at)
            if name == 0:
                return
            names = []
            entry = self.offset(lookup or thunks)
            size, by_ordinal = (8, 1 << 63) if self.pe32_plus else (4, 1 << 31)
            while True:
                (value,) = struct.unpack_from("<Q" if self.pe32_plus else "<I", self.data, entry)
                if value == 0:
                    break
                if not value & by_ordinal:
                    names.append(self.string(value + 2))
                entry += size
            yield self.string(name), self.offset(name), names
            at += 20

    def module(self, dll):
        for name, offset, names in self.imports():
            if name.lower() == dll.lower():
                return name, offset, names
        raise SystemExit("the image imports nothing from " + dll)


def main(args):
    if len(args) >= 4 and args[0] == "def":
        image = Image(open(args[1], "rb").read())
        dll = args[2]
        _, _, names = image.module(dll)
        wrapped = dict(entry.split("=", 1) for entry in args[4:])
        forwarded = dll.rsplit(".", 1)[0]
        lines = ["EXPORTS"]
        lines += ["  %s = %s" % (name, symbol) for name, symbol in sorted(wrapped.items())]
        lines += ["  %s = %s.%s" % (name, forwarded, name)
                  for name in sorted(names) if name not in wrapped]
        with open(args[3], "w", encoding="ascii") as out:
            out.write("\n".join(lines) + "\n")
    elif len(args) == 5 and args[0] == "rename":
        data = bytearray(open(args[1], "rb").read())
        old, offset, _ = Image(data).module(args[2])
        new = args[3].encode("ascii")
        if len(new) != len(old):
            raise SystemExit("%s is not as long as %s" % (args[3], old))
        data[offset:offset + len(new)] = new
        open(args[4], "wb").write(data)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
