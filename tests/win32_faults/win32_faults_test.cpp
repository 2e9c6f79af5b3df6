// The program under faults in its kernel32 calls: a copy of starmatrix.exe that imports the
// stand-in FAULTK32.dll (tests/win32_faults), which fails or bends one scripted call. Each run
// is compared with a clean run of the same copy: exit status 1, exactly the report of the code
// with the message the code means on Windows, standard output a prefix of the clean run's, and
// nothing written to standard output after the failure.
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "expected_output.h"
#include "launch_win32.h"

namespace {

// Where Wine behaves unlike Windows, in one place. A host's pipe that Wine hands a program (as
// the host-side end-to-end tests do) ends with a read of zero bytes, where a Windows pipe fails
// the read with ERROR_BROKEN_PIPE (109), and a write to it after its reader has gone fails with
// ERROR_PIPE_NOT_CONNECTED (233), where Windows says ERROR_NO_DATA (232). The pipes here are made
// by CreatePipe, which under Wine behave as on Windows (109 and 232), so every row expects the
// same on both; the broken pipe on a read is made by the stand-in, at the read chosen.
std::wstring Folder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// The copy that imports FAULTK32.dll, beside this test and the DLL.
std::wstring FaultedProgram() {
  return Folder() + L"starmatrix.exe";
}

std::wstring LogPath() {
  wchar_t directory[MAX_PATH];
  wchar_t path[MAX_PATH];
  GetTempPathW(MAX_PATH, directory);
  GetTempFileNameW(directory, L"flt", 0, path);
  return path;
}

struct RunResult {
  std::string Out;
  std::string Err;
  DWORD Status = 0;
  std::string Log;  // the stand-in's line for every wrapped call
};

// How the faulted copy is started: the program's path, the command line it is given (when empty,
// the path in quotes), and its working folder (when empty, the test's).
struct Start {
  std::wstring Program = FaultedProgram();
  std::wstring CommandLine;
  std::wstring Directory;
};

// A copy of the faulted copy by another name, in a folder of its own in the temporary folder
// (`folder` below a fresh one, or the fresh one itself when empty), with the stand-in DLL beside
// it; the files and the folders go at the end.
class NamedCopy {
 public:
  NamedCopy(const std::wstring& folder, const std::wstring& name) {
    static int made = 0;
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    Root = std::wstring(temp, length) + L"starmatrix-faults-" +
           std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made);
    Directory = folder.empty() ? Root : Root + L"\\" + folder;
    EXPECT_TRUE(CreateDirectoryW(Root.c_str(), nullptr)) << GetLastError();
    if (Directory != Root) {
      EXPECT_TRUE(CreateDirectoryW(Directory.c_str(), nullptr)) << GetLastError();
    }
    Path = Directory + L"\\" + name;
    Dll = Directory + L"\\FAULTK32.dll";
    EXPECT_TRUE(CopyFileW(FaultedProgram().c_str(), Path.c_str(), TRUE)) << GetLastError();
    EXPECT_TRUE(CopyFileW((Folder() + L"FAULTK32.dll").c_str(), Dll.c_str(), TRUE))
        << GetLastError();
  }
  ~NamedCopy() {
    DeleteFileW(Path.c_str());
    DeleteFileW(Dll.c_str());
    RemoveDirectoryW(Directory.c_str());
    RemoveDirectoryW(Root.c_str());
  }
  NamedCopy(const NamedCopy&) = delete;
  NamedCopy& operator=(const NamedCopy&) = delete;

  std::wstring Root;       // the fresh folder
  std::wstring Directory;  // the copy's folder
  std::wstring Path;       // the copy
  std::wstring Dll;
};

// Runs the faulted copy on `input` under `script`, through the tests' launcher, bounded in time.
// With `readerGone` standard output is a pipe whose reading end is closed before the start.
RunResult RunFaulted(const std::string& input, const std::string& script, bool readerGone = false,
                     const Start& start = {}) {
  const std::wstring log = LogPath();
  e2e::WindowsLaunch launch;
  launch.Program = start.Program;
  launch.CommandLine = start.CommandLine;
  launch.Directory = start.Directory;
  launch.Environment = {{L"STARMATRIX_FAULTS", std::wstring(script.begin(), script.end())},
                        {L"STARMATRIX_FAULTS_LOG", log}};
  launch.OutputReaderGone = readerGone;
  const e2e::WindowsFinished run = e2e::RunOnWindows(launch, input);
  RunResult result{run.Out, run.Err, run.Status, ""};
  const HANDLE file = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    result.Log = e2e::ReadAll(file);
    CloseHandle(file);
  }
  return result;
}

bool IsReport(const std::string& error, DWORD code) {
  return MatchesReport(error, "starmatrix.exe", WindowsMessage(code));
}

// Whether the log shows a write to standard output after the line that `failsAt` matches, by
// default the first line of a call that the script changed ("CALL N STREAM ACTION"); a log with
// no such line fails the test.
bool WritesAfterTheFault(const std::string& log, const char* failsAt = nullptr) {
  const std::regex failure(failsAt != nullptr ? failsAt : "[A-Za-z]+ [0-9]+ [a-z-]+ [a-z]+\n");
  static const std::regex write("WriteFile [0-9]+ out");
  std::smatch match;
  if (!std::regex_search(log, match, failure)) {
    ADD_FAILURE() << "no call failed";
    return true;
  }
  const std::string after = match.suffix();
  return std::regex_search(after, write);
}

bool IsPrefix(const std::string& prefix, const std::string& whole) {
  return whole.compare(0, prefix.size(), prefix) == 0;
}

constexpr const char* Input = "5\n\n";

// Runs that end well, whatever the script changed, with the program's own output; the log shows
// what the stand-in saw.
TEST(Win32Faults, RunsWhoseCallsAreBentEndWell) {
  const struct {
    const char* Script;
    std::vector<const char*> Log;  // regular expressions that the log must hold
  } cases[] = {
      // A clean run of the copy is the program's own: the stand-in saw the seam's reads and
      // writes on the standard handles.
      {"", {"ReadFile 1 in\n", "WriteFile 1 out\n"}},
      // The system has no name for standard output's kind and says no error, although an earlier
      // call left an error behind: the output is valid, and goes through the buffer as to a file.
      {"GetStdHandle:2:stale:6;GetFileType:1:unknown", {"GetFileType 1 out unknown\n"}},
      // Every write takes half its bytes (the last byte of one alone takes it whole): each short
      // write is continued with exactly its rest.
      {"WriteFile:1-1000:short", {"WriteFile 2 out short\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    const RunResult r = RunFaulted(Input, c.Script);
    EXPECT_EQ(r.Status, 0u);
    EXPECT_EQ(r.Out, Prompt + Star(5));
    EXPECT_EQ(r.Err, "");
    for (const char* line : c.Log) {
      EXPECT_TRUE(std::regex_search(r.Log, std::regex(line))) << line << " in:\n" << r.Log;
    }
  }
}

// Faults that end the run: exit status 1, the report of the code with the message the code means
// on Windows, standard output a prefix of the clean run's, and no write to it after the fault.
TEST(Win32Faults, FaultsThatEndTheRunAreReported) {
  const std::string clean = RunFaulted(Input, "").Out;
  struct Case {
    std::string Script;
    DWORD Code;                     // the code the report gives
    const char* FailsAt = nullptr;  // the log's line of the failing call, if not the changed one
    bool ReaderGone = false;        // standard output a pipe whose reader has gone at the start
  };
  std::vector<Case> cases = {
      // The system took nothing and said nothing: the program calls it a write fault.
      {"WriteFile:1:zero", ERROR_WRITE_FAULT},
      // A handle whose kind the system cannot tell, with an error, is no standard output: the
      // program's own code for a file that is not open.
      {"GetFileType:1:fail:6", 105},
      // Standard output missing or invalid (the program asks for its input's handle first).
      {"GetStdHandle:2:null", 105},
      {"GetStdHandle:2:invalid", 105},
      // Standard input missing: its read fails, after the prompt.
      {"GetStdHandle:1:null", ERROR_INVALID_HANDLE, "ReadFile 1 other\n"},
      // No fault injected: the prompt's write fails on its own.
      {"", ERROR_NO_DATA, "WriteFile 1 out\n", true},
  };
  // A failed read or write: the read of the size, the prompt's write, and the printout's write
  // after the prompt, each with codes that have a message of their own and codes that have none.
  for (const char* call : {"ReadFile:1", "WriteFile:1", "WriteFile:2"}) {
    for (const DWORD code : std::initializer_list<DWORD>{1, 2, 4, 5, 6, 112, 232, 995}) {
      cases.push_back({std::string(call) + ":fail:" + std::to_string(code), code});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "script \"" << c.Script << "\""
                                      << (c.ReaderGone ? ", the output's reader gone" : ""));
    const RunResult r = RunFaulted(Input, c.Script, c.ReaderGone);
    EXPECT_EQ(r.Status, static_cast<DWORD>(expected::FailureStatus));
    EXPECT_TRUE(IsReport(r.Err, c.Code)) << r.Err;
    EXPECT_TRUE(IsPrefix(r.Out, clean)) << r.Out;
    EXPECT_FALSE(WritesAfterTheFault(r.Log, c.FailsAt)) << r.Log;
  }
}

TEST(Win32Faults, ABrokenPipeOnAReadIsTheEndOfTheInput) {
  // No failure of its own: the input ends there, which before the size is a report of its own,
  // and at the closing wait an ordinary end.
  const struct {
    const char* Input;
    const char* Script;
    DWORD Status;
    std::string Out;
    std::string Message;  // the report's, or empty for none
  } cases[] = {
      {"5\n\n", "ReadFile:1:fail:109", expected::FailureStatus, Prompt, EndOfFileMessage},
      {"5\n", "ReadFile:2:fail:109", 0, Prompt + Star(5), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    const RunResult r = RunFaulted(c.Input, c.Script);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_EQ(r.Out, c.Out);
    if (!c.Message.empty()) {
      EXPECT_TRUE(MatchesReport(r.Err, "starmatrix.exe", c.Message)) << r.Err;
    } else {
      EXPECT_EQ(r.Err, "");
    }
    EXPECT_TRUE(std::regex_search(r.Log, std::regex("ReadFile [12] in fail\n"))) << r.Log;
  }
}

TEST(Win32Faults, WithoutTheModulesPathTheReportNamesTheProgramAsStarted) {
  // The system gives no path, or says the path does not fit: the first word of the command line,
  // without its folder, stands in.
  const NamedCopy spaced(L"dir with space", L"my star.exe");
  const NamedCopy plain(L"plain", L"star.exe");
  const std::wstring quoted = L"\"" + spaced.Path + L"\"";
  const struct {
    Start How;
    const char* Script;
    const char* Name;
  } cases[] = {
      // Quoted, with blanks in the folder and in the name: the word ends at the closing quote.
      {{spaced.Path, quoted, L""}, "GetModuleFileNameW:1:fail:5", "my star.exe"},
      {{spaced.Path, quoted + L" more", L""}, "GetModuleFileNameW:1:cut", "my star.exe"},
      // Unquoted, from the folder above the program's: the word ends at the first blank or tab.
      {{plain.Path, L"plain\\star.exe more", plain.Root},
       "GetModuleFileNameW:1:fail:5",
       "star.exe"},
      {{plain.Path, L"plain\\star.exe\tmore", plain.Root}, "GetModuleFileNameW:1:cut", "star.exe"},
      // Quoted with no folder: only the quote goes.
      {{spaced.Path, L"\"my star.exe\" more", spaced.Root},
       "GetModuleFileNameW:1:fail:5",
       "my star.exe"},
      // Blanks before the first word are no part of it.
      {{plain.Path, L" \t plain\\star.exe", plain.Root}, "GetModuleFileNameW:1:fail:5", "star.exe"},
      // A drive's colon ends the folder: "C:star.exe" is star.exe in drive C's current folder.
      {{plain.Path, plain.Directory.substr(0, 2) + L"star.exe more", plain.Directory},
       "GetModuleFileNameW:1:fail:5",
       "star.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    SCOPED_TRACE(c.Name);
    const RunResult r = RunFaulted("", c.Script, false, c.How);
    EXPECT_EQ(r.Status, static_cast<DWORD>(expected::FailureStatus));
    EXPECT_EQ(r.Out, Prompt);
    EXPECT_TRUE(MatchesReport(r.Err, c.Name, EndOfFileMessage)) << r.Err;
    EXPECT_TRUE(std::regex_search(r.Log, std::regex("GetModuleFileNameW 1 - (fail|cut)\n")))
        << r.Log;
  }
}

TEST(Win32Faults, AReportWhoseConversionFailsIsWrittenWhole) {
  // A name with characters outside ASCII, one of them a surrogate pair, and the last character
  // of ASCII and the first after it, which the report converts to the OEM code page.
  const NamedCopy copy(L"", L"hv\u011Bzda\U0001F600\x7F\x80.exe");
  // What each character alone becomes in that code page, which the program, started from here,
  // shares.
  const auto alone = [](std::wstring_view character) {
    char bytes[8];
    const int size =
        WideCharToMultiByte(CP_OEMCP, 0, character.data(), static_cast<int>(character.size()),
                            bytes, sizeof bytes, nullptr, nullptr);
    EXPECT_GT(size, 0);
    return std::string(bytes, size > 0 ? static_cast<std::size_t>(size) : 0);
  };
  const struct {
    const char* Script;
    std::string Name;
  } cases[] = {
      // Every conversion fails: each character that is not ASCII becomes one '?', a pair too.
      {"WideCharToMultiByte:1-1000:fail:87", "hv?zda?\x7f?.exe"},
      // Only the conversion of the whole report (after the measuring of its size) fails: a
      // character at a time, each one as the code page converts it alone.
      {"WideCharToMultiByte:2:fail:87", "hv" + alone(L"\u011B") + "zda" + alone(L"\U0001F600") +
                                            alone(L"\x7F") + alone(L"\x80") + ".exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    const RunResult r = RunFaulted("", c.Script, false, {copy.Path, L"", L""});
    EXPECT_EQ(r.Status, static_cast<DWORD>(expected::FailureStatus));
    EXPECT_EQ(r.Out, Prompt);
    EXPECT_TRUE(MatchesReport(r.Err, c.Name, EndOfFileMessage)) << r.Err;
    EXPECT_TRUE(std::regex_search(r.Log, std::regex("WideCharToMultiByte 2 - fail\n"))) << r.Log;
  }
}

}  // namespace
