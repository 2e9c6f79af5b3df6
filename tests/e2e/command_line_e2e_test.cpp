// The command that starts the program, and the arguments it takes: --version, and --help or -h
// (and /? on Windows), as its first argument print their text, whose lines end as the platform's
// own tools end theirs; every other argument is ignored.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "elf.h"
#include "expected_output.h"
#include "launch.h"
#include "program.h"

namespace e2e {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) {
    all += line;
  }
  return all;
}

class Options : public ::testing::TestWithParam<Connection> {
 protected:
  void SetUp() override {
    if (GetParam() == Connection::Terminal) {
      SKIP_UNLESS(Need::TerminalBytes);
    }
  }
};

TEST_P(Options, AFirstArgumentThatIsAnOptionPrintsItsTextAndEnds) {
  const bool windows = ProgramUnderTest().Where == Host::Wine;
  const std::string version = Joined(VersionLines(windows));
  const std::string help = Joined(HelpLines(windows));
  const std::string dialogue = Prompt + Star(5);
  const struct {
    std::vector<std::string> Arguments;
    std::string Out;
  } cases[] = {
      {{"--version"}, version},
      {{"--help"}, help},
      {{"-h"}, help},
      // A Windows program's help option; elsewhere an argument like any other.
      {{"/?"}, windows ? help : dialogue},
      {{"--version", "--help"}, version},
      {{"--help", "x"}, help},
      {{"-h", "--version"}, help},
      // Anything else, and any argument after the first, changes nothing.
      {{"5", "--version"}, dialogue},
      {{"-", "--help"}, dialogue},
      {{"--Version"}, dialogue},
      {{"--version="}, dialogue},
      {{"x", "-h"}, dialogue},
      {{"-H"}, dialogue},
      {{"-?"}, dialogue},
      {{"--help", "/?"}, help},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& argument : c.Arguments) {
      shown += " [" + argument + "]";
    }
    SCOPED_TRACE(shown);
    Launch launch;
    launch.Connect = GetParam();
    launch.Arguments = c.Arguments;
    const Finished r = RunWhole("5\n\n", launch);
    EXPECT_EQ(r.Out, c.Out);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Status, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Options, ::testing::ValuesIn(EveryConnection),
                         [](const ::testing::TestParamInfo<Connection>& param) {
                           return std::string(ConnectionName(param.param));
                         });

// The process started is the command's first word (in a cross build the emulator, which runs
// these tests too), and the program it runs is built for the machine of this test binary: the
// runs of the other tests are of this build's program, emulated where this binary is.
TEST(EndToEnd, StartsTheProgramBuiltForThisMachineThroughTheCommand) {
  SKIP_UNLESS(Need::ElfForThisMachine);
  const std::vector<std::string>& command = ProgramUnderTest().Command;
  const auto self = elf::File::Read("/proc/self/exe");
  ASSERT_TRUE(self) << "this test binary is no ELF file";
  const auto built = elf::File::Read(command.back());
  ASSERT_TRUE(built) << command.back() << " is no ELF file";
  EXPECT_EQ(built->Machine(), self->Machine()) << command.back() << " is built for another machine";

  Launch launch;
  launch.Connect = Connection::Terminal;
  Running program(launch);
  ASSERT_TRUE(program.ReadUntil(Prompt)) << program.OutSoFar();
  char started[PATH_MAX] = {};
  const std::string link = "/proc/" + std::to_string(program.Pid()) + "/exe";
  ASSERT_GT(readlink(link.c_str(), started, sizeof started - 1), 0);
  char* first = realpath(command.front().c_str(), nullptr);
  ASSERT_NE(first, nullptr) << command.front();
  EXPECT_STREQ(started, first);
  std::free(first);
  program.Type("1\n\n");
  EXPECT_EQ(program.Wait().Status, 0);
}

}  // namespace
}  // namespace e2e
