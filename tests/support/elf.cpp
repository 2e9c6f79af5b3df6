// Reads the ELF header, the program headers and the section headers of a file held whole.
#include "elf.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace elf {

// A file that cannot be opened reads as empty and gives nullopt like any other non-ELF file. The
// 64 bytes asked for cover the header of either class, so the header fields read later lie inside
// the data.
std::optional<File> File::Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The literal is split because \x would otherwise take the E as another hex digit.
  if (bytes.size() < 64 || bytes.compare(0, 4,
                                         "\x7f"
                                         "ELF") != 0) {
    return std::nullopt;
  }
  return File(std::move(bytes));
}

// Joins the magic, class and byte order with the raw machine field, whose bytes stay in file
// order.
std::string File::Machine() const {
  return bytes_.substr(0, 6) + bytes_.substr(18, 2);
}

std::size_t File::Offset(std::uint64_t at) const {
  if (at >= bytes_.size()) {
    throw std::out_of_range("an offset past the end of the ELF file");
  }
  return static_cast<std::size_t>(at);
}

std::uint64_t File::Field(std::uint64_t at, std::size_t size) const {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // Takes the most significant byte first: little-endian 34 12 is read from its end and gives
    // 0x1234. The cast stops bytes from 0x80 up being sign-extended.
    value =
        (value << 8) | static_cast<unsigned char>(bytes_[Offset(at + (Big() ? i : size - 1 - i))]);
  }
  return value;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> File::TextSection() const {
  const bool wide = Wide();
  const std::size_t word = wide ? 8 : 4;
  const std::uint64_t programHeaders = Field(wide ? 0x20 : 0x1C, word);
  const std::uint64_t sections = Field(wide ? 0x28 : 0x20, word);
  const std::uint64_t programHeaderSize = Field(wide ? 0x36 : 0x2A, 2);
  const std::uint64_t programHeaderCount = Field(wide ? 0x38 : 0x2C, 2);
  const std::uint64_t sectionSize = Field(wide ? 0x3A : 0x2E, 2);
  const std::uint64_t sectionCount = Field(wide ? 0x3C : 0x30, 2);
  const std::uint64_t names = Field(wide ? 0x3E : 0x32, 2);
  std::uint64_t base = UINT64_MAX;
  for (std::uint64_t i = 0; i < programHeaderCount; ++i) {
    const std::uint64_t header = programHeaders + i * programHeaderSize;
    if (Field(header, 4) == 1) {  // PT_LOAD
      // The lowest load address is the base that the result is counted from.
      base = std::min(base, Field(header + (wide ? 0x10 : 0x08), word));
    }
  }
  const auto section = [&](std::uint64_t i, std::uint64_t wideAt, std::uint64_t narrowAt) {
    return Field(sections + i * sectionSize + (wide ? wideAt : narrowAt), word);
  };
  const std::uint64_t nameTable = section(names, 0x18, 0x10);
  for (std::uint64_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t name = Field(sections + i * sectionSize, 4);
    // Comparing the terminating zero too keeps .text.unlikely from matching.
    if (bytes_.compare(Offset(nameTable + name), 6, std::string(".text\0", 6)) == 0) {
      const std::uint64_t address = section(i, 0x10, 0x0C);
      // The end is exclusive: address 0x401000, base 0x400000 and size 0x200 give 0x1000 and
      // 0x1200.
      return std::pair(address - base, address - base + section(i, 0x20, 0x14));
    }
  }
  return std::nullopt;
}

}  // namespace elf
