// The one reader of ELF files that the tests need: what machine a program is built for, and where
// its code lies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace elf {

class File {
 public:
  // The ELF file at `path`; nothing when the file is no ELF file.
  static std::optional<File> Read(const std::string& path);

  // The class, byte order and machine from the header, as its bytes: equal for two programs
  // built for one machine.
  std::string Machine() const;

  // The range of the .text section, as offsets from the start of the image (its lowest loaded
  // address); nothing when there is none. Throws std::out_of_range on an offset past the file.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> TextSection() const;

 private:
  explicit File(std::string bytes) : bytes_(std::move(bytes)) {}

  // A file offset as an index into the file, which a 32-bit machine's size_t holds whenever it
  // lies inside the file.
  std::size_t Offset(std::uint64_t at) const;
  // The field of `size` bytes at `at`, in the file's byte order.
  std::uint64_t Field(std::uint64_t at, std::size_t size) const;
  bool Wide() const { return bytes_[4] == 2; }
  bool Big() const { return bytes_[5] == 2; }

  std::string bytes_;
};

}  // namespace elf
