// Drives the whole run in-process with every read and write scripted to succeed whole, succeed
// short or fail with a code, and each standard stream a console, a file or pipe, or unusable.
// Traps unless, whatever failed, the run ends within a bound on calls with status 0 and the
// prompts and a star, or with status 1 and one report whose message is what the failing call's
// code means, after a prefix of a clean run's output.
//
// Input: one byte of stream kinds (bits 0-1 standard input, 2-3 output, 4-5 error: 1 console,
// 2 unusable, else a file or pipe); a count of read entries and the entries; a count of write
// entries and the entries; then standard input. An entry is one byte, by its top two bits:
//   00xxxxxx  the call moves all it can
//   01xxxxxx  + one more byte b: the call moves at most ((x << 8) | b) + 1 bytes
//   10xxxxxx  the call fails with one of the codes of the tests' list of messages, Windows' and
//             the program's own, in increasing order: the (x % their count)th
//   11xxxxxx  + four bytes: the call fails with that code, little-endian; code 0 is no failure
// Bytes missing at the end of the input read as 0.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expected_output.h"
#include "fake_os.h"
#include "fuzz_check.h"

namespace {

using fake_os::Call;
using fake_os::Os;
using fake_os::Outcome;
using fuzz_check::Require;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  std::string Rest() {
    const std::size_t from = pos_;
    pos_ = size_;
    return {reinterpret_cast<const char*>(data_) + from, size_ - from};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

OsFileKind Kind(unsigned bits) {
  switch (bits & 3u) {
    case 1:
      return OsKindConsole;
    case 2:
      return OsKindUnusable;
    default:
      return OsKindBuffered;
  }
}

// Every code of the tests' list of messages, Windows' and the program's own, and the code of
// standard output not open, in increasing order.
constexpr std::size_t ListedCodeCount() {
  std::size_t count = 1;
  for (const expected::Message& message : expected::Messages) {
    count +=
        static_cast<std::size_t>(message.Windows != 0) + static_cast<std::size_t>(message.Own != 0);
  }
  return count;
}
constexpr auto ListedCodes = [] {
  std::array<std::int32_t, ListedCodeCount()> codes{};
  auto out = codes.begin();
  *out++ = expected::NotOpenCode;
  for (const expected::Message& message : expected::Messages) {
    for (const int code : {message.Windows, message.Own}) {
      if (code != 0) {
        *out++ = code;
      }
    }
  }
  std::ranges::sort(codes);
  return codes;
}();

std::vector<Outcome> Script(Reader& in) {
  std::vector<Outcome> script(in.Byte());
  for (Outcome& outcome : script) {
    const std::uint8_t entry = in.Byte();
    const unsigned low = entry & 0x3Fu;
    switch (entry >> 6) {
      case 1:
        outcome.How = Outcome::Short;
        outcome.Bytes = ((low << 8) | in.Byte()) + 1;
        break;
      case 2:
        outcome.How = Outcome::Fail;
        outcome.Code = ListedCodes[low % ListedCodes.size()];
        break;
      case 3: {
        std::uint32_t code = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          code |= static_cast<std::uint32_t>(in.Byte()) << shift;
        }
        outcome.Code = static_cast<std::int32_t>(code);
        outcome.How = outcome.Code != 0 ? Outcome::Fail : Outcome::Whole;
        break;
      }
      default:
        break;
    }
  }
  return script;
}

// The heading and star of every odd size, built once.
const std::array<std::string, 50>& Stars() {
  static const std::array<std::string, 50> stars = [] {
    std::array<std::string, 50> all;
    for (int i = 0; i < 50; ++i) {
      all[static_cast<std::size_t>(i)] = Star(2 * i + 1);
    }
    return all;
  }();
  return stars;
}

std::size_t StripPrompts(std::string_view& out) {
  std::size_t prompts = 0;
  while (out.starts_with(Prompt)) {
    out.remove_prefix(Prompt.size());
    ++prompts;
  }
  return prompts;
}

// Whether `out` begins what a clean run writes: prompts, then the heading and a star.
bool BeginsACleanRun(std::string_view out) {
  StripPrompts(out);
  if (std::string_view(Prompt).starts_with(out)) {
    return true;
  }
  for (const std::string& star : Stars()) {
    if (star.starts_with(out)) {
      return true;
    }
  }
  return false;
}

// Whether `out` is all of a clean run's output: at least one prompt, then a whole star.
bool IsACleanRun(std::string_view out) {
  if (StripPrompts(out) == 0) {
    return false;
  }
  for (const std::string& star : Stars()) {
    if (out == star) {
      return true;
    }
  }
  return false;
}

// Whether `out` is one or more prompts and nothing else.
bool IsPromptsOnly(std::string_view out) {
  return StripPrompts(out) > 0 && out.empty();
}

// Whether the report's two writes are the report of `message`, with any position.
bool IsReport(const std::string& text, const std::string& message) {
  return MatchesReport(text, fake_os::ModuleName, message);
}

bool IsWrite(const Call& call) {
  return call.Stream == OsStdOutput;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const unsigned kinds = in.Byte();
  fake_os::Script reads = Script(in);
  fake_os::Script writes = Script(in);
  fake_os::Reset(in.Rest(), std::move(reads), std::move(writes));
  Os.InputKind = Kind(kinds);
  Os.OutputKind = Kind(kinds >> 2);
  Os.ErrorKind = Kind(kinds >> 4);

  // Each read moves a byte, fails, or meets the end, which is read once; each write moves a byte
  // or fails, and a failed write ends the run. An attempt takes a token of at least a byte, or is
  // the last.
  std::size_t failingReads = Os.InputKind == OsKindUnusable ? 1 : 0;
  for (const Outcome& outcome : Os.ReadScript) {
    failingReads += outcome.How == Outcome::Fail ? 1 : 0;
  }
  Os.ReadLimit = static_cast<int>(Os.Input.size() + failingReads + 1);
  Os.WriteLimit =
      static_cast<int>(Prompt.size() * (Os.Input.size() + 1) + Stars().back().size() + 1);

  const int status = fuzz_check::RunChecked();

  const std::vector<Call>& calls = Os.Calls;
  const std::string out = fake_os::Output();
  // A short write is followed at once by the write of the rest of its bytes: nothing is written
  // twice and nothing is skipped.
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (IsWrite(calls[i]) && calls[i].Code == 0 && calls[i].Count < calls[i].Bytes.size()) {
      Require(i + 1 < calls.size() && IsWrite(calls[i + 1]) &&
              calls[i + 1].Bytes == std::string_view(calls[i].Bytes).substr(calls[i].Count));
    }
  }

  if (status == 0) {
    Require(IsACleanRun(out));
    for (const Call& call : calls) {
      Require(call.Stream != OsStdError);
      Require(!IsWrite(call) || call.Code == 0);
    }
    // The last read, the final wait's or before it, did not fail: a failure there is reported.
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
      if (call->Stream == OsStdInput) {
        Require(call->Code == 0);
        break;
      }
    }
    return 0;
  }

  // Exactly one report in two writes, the last two calls of the run.
  Require(calls.size() >= 2);
  const Call& report = calls[calls.size() - 2];
  const Call& emptyLine = calls.back();
  Require(report.Stream == OsStdError && emptyLine.Stream == OsStdError);
  Require(emptyLine.Bytes == "\r\n");
  const std::size_t before = calls.size() - 2;
  for (std::size_t i = 0; i < before; ++i) {
    Require(calls[i].Stream != OsStdError);
  }

  std::string message;
  if (Os.OutputKind == OsKindUnusable) {
    // Nothing can be written, so the first prompt fails before anything is read.
    Require(before == 0);
    message = NotOpenMessage;
  } else {
    // The run stops at the first failure that it cannot get past, so the failing call, if any,
    // is the last one before the report.
    Require(before >= 1);
    const Call& last = calls[before - 1];
    if (IsWrite(last) && last.Code != 0) {
      message = WindowsMessage(last.Code);
      // The failing statement's bytes would have continued the output as a clean run does.
      Require(BeginsACleanRun(out) && BeginsACleanRun(out + last.Bytes));
    } else if (last.Code != 0) {
      message = WindowsMessage(last.Code);
      // Reading fails only while asking or in the final wait, after a whole statement.
      Require(IsPromptsOnly(out) || IsACleanRun(out));
    } else {
      // The input ran out before a size was accepted: a read met its end, or a Ctrl+Z.
      message = EndOfFileMessage;
      Require(IsPromptsOnly(out));
      bool ended = Os.Input.find('\x1a') != std::string::npos;
      for (const Call& call : calls) {
        ended = ended || (call.Stream == OsStdInput && call.Code == 0 && call.Count == 0);
      }
      Require(ended);
    }
    for (std::size_t i = 0; i + 1 < before; ++i) {
      Require(!IsWrite(calls[i]) || calls[i].Code == 0);
    }
  }
  Require(IsReport(report.Bytes + emptyLine.Bytes, message));
  return 0;
}
