// The one home of the failure report's pattern: <regex> is costly to compile, so only this file
// includes it for the report, and each pattern is made once, as making one costs more than a run
// of the program.
#include "expected_output.h"

#include <map>
#include <mutex>
#include <regex>
#include <utility>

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
    const std::string name =
        std::regex_replace(module, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    pattern = patterns
                  .emplace(std::pair{module, message},
                           std::regex("Exception EInOutError in module " + name +
                                      " at [0-9A-F]{8}\\.\r\n" + message + "\\.\r\n\r\n"))
                  .first;
  }
  return std::regex_match(error, pattern->second);
}
