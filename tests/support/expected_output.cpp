// The failure report, filled in from its one pattern: <regex> is costly to compile, so only this
// file includes it for the report, and each regular expression is made once, as making one costs
// more than a run of the program.
#include "expected_output.h"

#include <map>
#include <mutex>
#include <regex>
#include <utility>

namespace {

// ReportPattern with its five directives filled in by `fields`, in order, and its own text passed
// through `text`.
template <typename Text>
std::string Filled(const std::string_view (&fields)[5], Text text) {
  std::string out;
  std::string_view rest = expected::ReportPattern;
  for (const std::string_view field : fields) {
    const std::size_t directive = rest.find('%');
    out += text(rest.substr(0, directive));
    out += field;
    rest.remove_prefix(directive + 2);
  }
  return out + text(rest);
}

std::string AsItIs(std::string_view text) {
  return std::string(text);
}

// A regular expression that matches `text` alone.
std::string Escaped(std::string_view text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(std::string(text), special, R"(\$&)");
}

}  // namespace

std::string Report(std::string_view module, std::uint32_t position, std::string_view message) {
  char digits[8];
  for (std::size_t i = sizeof digits; i-- > 0; position >>= 4U) {
    digits[i] = "0123456789ABCDEF"[position & 0xFU];
  }
  const std::string_view fullStop = message.empty() || message.ends_with('.') ? "" : ".";
  return Filled(
      {expected::ReportClass, module, std::string_view(digits, sizeof digits), message, fullStop},
      AsItIs);
}

bool MatchesReport(const std::string& error, const std::string& module,
                   const std::string& message) {
  static std::mutex lock;
  static std::map<std::pair<std::string, std::string>, std::regex> patterns;
  const std::lock_guard<std::mutex> held(lock);
  auto pattern = patterns.find({module, message});
  if (pattern == patterns.end()) {
    // The fuzz targets ask for many messages; the cache stays small.
    if (patterns.size() >= 256) {
      patterns.clear();
    }
    // The message is a regular expression of one that ends with no full stop of its own.
    const std::string report = Filled(
        {Escaped(expected::ReportClass), Escaped(module), "[0-9A-F]{8}", message, Escaped(".")},
        Escaped);
    pattern =
        patterns
            .emplace(std::pair{module, message}, std::regex(report + Escaped(expected::ReportEnd)))
            .first;
  }
  return std::regex_match(error, pattern->second);
}
