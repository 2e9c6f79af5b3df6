// The program's facts where people read them, the README and the manual page (and the packages'
// description), held to the tests' answers (expected_output.h): the largest size, the token
// limit, the failure report's messages and codes, the prompt, the heading and the star of size 5,
// the options and the line break of their texts. A document that says otherwise fails here.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dialogue/options.h"
#include "expected_output.h"

// The top of the source tree, written by CMake apart from the tests (documents_folder.cpp).
extern const char* const kSourceFolder;

namespace {

std::string Document(const std::string& name) {
  std::ifstream file(std::string(kSourceFolder) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file.is_open()) << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const char* const Readme = "README.md";
const char* const ManPage = "packaging/starmatrix.1.in";

// The matches of `pattern` in `text`, each as its groups joined by "|".
std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  const std::regex expression(pattern);
  for (auto match = std::sregex_iterator(text.begin(), text.end(), expression);
       match != std::sregex_iterator(); ++match) {
    std::string groups;
    for (std::size_t i = 1; i < match->size(); ++i) {
      groups += (i > 1 ? "|" : "") + (*match)[i].str();
    }
    found.push_back(groups);
  }
  return found;
}

// Each fact where a document states it: every match of the pattern names the answer, and there
// is one at least.
TEST(Documents, StateEachFactAsTheProgramHasIt) {
  const std::string largest = std::to_string(expected::SizeLimit);
  const std::string limit = std::to_string(expected::TokenLimit);
  const std::string heading = Heading.substr(0, Heading.size() - 2);
  const struct {
    const char* Document;
    std::string Pattern;
    std::string Value;
  } facts[] = {
      {Readme, R"(from 1 to (\d+))", largest},
      {ManPage, R"(from 1 to (\d+))", largest},
      {"cmake/packaging.cmake", R"(from 1 to (\d+))", largest},
      {ManPage, R"(at most (\d+) bytes long)", limit},
      {ManPage, R"(after its (\d+)(?:st|nd|rd|th) byte)", limit},
      {ManPage, R"(\.It I/O error (\d+)\.\n)", std::to_string(expected::NotOpenCode)},
      {Readme, R"(it reports "([^"]*)\.")", EndOfFileMessage},
      {ManPage, R"(it reports\n\.Dq (.*)\.\n)", EndOfFileMessage},
      {ManPage, R"(The prompt is\n\.Dq Li (.*)\nfollowed by a blank)",
       Prompt.substr(0, Prompt.size() - 1)},
      {ManPage, R"(the heading\n\.Dq Li (.*)\n)", heading},
  };
  for (const auto& fact : facts) {
    SCOPED_TRACE(std::string(fact.Document) + ": " + fact.Pattern);
    const std::vector<std::string> found = Matches(Document(fact.Document), fact.Pattern);
    EXPECT_FALSE(found.empty());
    for (const std::string& value : found) {
      EXPECT_EQ(value, fact.Value);
    }
  }
}

// The manual page's list of the report's messages: each one a listed message, or "I/O error" and
// a code; and each message that a system's code carries, and the end of the input, there, each
// of the former with its POSIX code and its Windows code.
TEST(Documents, ListTheReportsMessagesWithTheirCodes) {
  const std::string page = Document(ManPage);
  const std::size_t list = page.find("\n.Ar message\nis one of:\n");
  ASSERT_NE(list, std::string::npos);
  const std::string section = page.substr(list, page.find("\n.El\n", list) - list);
  const std::vector<std::string> items = Matches(section, R"(\n\.It (.*)\.\n)");
  for (const std::string& item : items) {
    bool known = item.starts_with(expected::NumberedPrefix);
    for (const expected::Message& message : expected::Messages) {
      known = known || item == message.Text;
    }
    EXPECT_TRUE(known) << item;
  }
  for (const expected::Message& message : expected::Messages) {
    if (message.Windows == 0 && message.Text != expected::ReadBeyondEndOfFile.Text) {
      continue;
    }
    const std::string entry = "\n.It " + std::string(message.Text) + ".\n";
    SCOPED_TRACE(entry);
    const std::size_t at = section.find(entry);
    ASSERT_NE(at, std::string::npos);
    if (message.Windows != 0) {
      std::smatch codes;
      ASSERT_TRUE(std::regex_search(section.cbegin() + static_cast<std::ptrdiff_t>(at),
                                    section.cend(), codes,
                                    std::regex(R"(\n\.Er ([A-Z]+)\non Linux, (\d+) on Windows)")));
      EXPECT_EQ(codes[1].str(), message.Posix);
      EXPECT_EQ(codes[2].str(), std::to_string(message.Windows));
    }
  }
}

// A document's lines as the program prints them, each line break LF.
std::string WithLineFeeds(const std::string& printed) {
  return std::regex_replace(printed, std::regex("\r\n"), "\n");
}

// The example of size 5, after 4, in the README, and the one of size 5 in the manual page, whose
// blanks at a line's end are kept by "\&".
TEST(Documents, ShowTheStarAsTheProgramPrintsIt) {
  EXPECT_NE(Document(Readme).find("```\n" + Prompt + "4\n" + Prompt + "5\n" +
                                  WithLineFeeds(Star(5)) + "```\n"),
            std::string::npos);
  EXPECT_NE(Document(ManPage).find(
                "$ printf '5\\en\\en' | starmatrix\n" +
                std::regex_replace(WithLineFeeds(Prompt + Star(5)), std::regex(" \n"), " \\&\n") +
                ".Ed\n"),
            std::string::npos);
}

// The options' spellings in a document: each "\-" of the manual page's source a dash.
std::set<std::string> OptionsNamed(const std::vector<std::string>& spellings) {
  std::set<std::string> options;
  for (const std::string& spelling : spellings) {
    options.insert(std::regex_replace(spelling, std::regex(R"(\\-)"), "-"));
  }
  return options;
}

// The options that the README's "Use" and the manual page's synopsis and list name: -h, --help
// and --version, each one that the program takes, and /?, a Windows program's alone. And the line
// break that ends their texts' lines on Linux and on Windows, as the program ends them.
TEST(Documents, NameTheOptionsAndTheirLineBreaksAsTheProgramHasThem) {
  const std::set<std::string> posix = {"-h", "--help", "--version"};
  std::set<std::string> every = posix;
  every.insert("/?");
  for (const std::string& option : every) {
    SCOPED_TRACE(option);
    const char* const argv[] = {"starmatrix", option.c_str(), nullptr};
    EXPECT_EQ(RequestFromArguments(2, argv) != ProgramRequest::Dialogue, posix.contains(option));
  }

  const std::string readme = Document(Readme);
  const std::size_t use = readme.find("\n## Use\n");
  ASSERT_NE(use, std::string::npos);
  const std::string usage = readme.substr(use, readme.find("\n## ", use + 1) - use);
  EXPECT_EQ(OptionsNamed(Matches(usage, R"(`(?:starmatrix )?(-[-a-z]*|/\?)`)")), every);

  const std::string page = Document(ManPage);
  const std::vector<std::string> synopsis =
      Matches(page, R"(\n\.Sh SYNOPSIS\n(?:\.Nm\n)+\.Fl (.*)\n)");
  ASSERT_EQ(synopsis.size(), 1U);
  std::vector<std::string> spellings;
  for (const std::string& flag : Matches(" | " + synopsis[0], R"( \| ((?:\\-|\w)+))")) {
    spellings.push_back("-" + flag);
  }
  EXPECT_EQ(OptionsNamed(spellings), posix);
  const std::size_t list = page.find("\nOnly a first argument");
  ASSERT_NE(list, std::string::npos);
  const std::string section = page.substr(list, page.find("\n.El\n", list) - list);
  spellings.clear();
  for (const std::string& item : Matches(section, R"(\n\.It (Fl .*)\n)")) {
    for (const std::string& flag : Matches(item, R"(Fl ((?:\\-|\w)+))")) {
      spellings.push_back("-" + flag);
    }
  }
  if (section.find("\nOn Windows\n.Ql /?\ndoes the same.\n") != std::string::npos) {
    spellings.emplace_back("/?");
  }
  EXPECT_EQ(OptionsNamed(spellings), every);

  // The name of the line break that ends each line of the version and of the help.
  const auto lineBreak = [](bool windowsProgram) {
    std::set<std::string> names;
    std::vector<std::string> lines = VersionLines(windowsProgram);
    const std::vector<std::string> help = HelpLines(windowsProgram);
    lines.insert(lines.end(), help.begin(), help.end());
    for (const std::string& line : lines) {
      names.insert(line.ends_with("\r\n") ? "CR LF" : line.ends_with("\n") ? "LF" : "none");
    }
    EXPECT_EQ(names.size(), 1U);
    return *names.begin();
  };
  const std::string breaks = lineBreak(false) + "|" + lineBreak(true);
  const struct {
    const char* Document;
    std::string Pattern;
  } statements[] = {
      {Readme, R"(in (LF|CR LF) on Linux and in (LF|CR LF) on Windows)"},
      {ManPage, R"(\((LF|CR LF)\) on Linux,[\s\S]*?\((LF|CR LF)\)\son Windows\.)"},
  };
  for (const auto& statement : statements) {
    SCOPED_TRACE(std::string(statement.Document) + ": " + statement.Pattern);
    const std::vector<std::string> found = Matches(Document(statement.Document), statement.Pattern);
    EXPECT_EQ(found, std::vector<std::string>{breaks});
  }
}

}  // namespace
