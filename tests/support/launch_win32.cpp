// The launcher on Windows: CreateProcessW with the standard handles on pipes, a thread for each
// output pipe, and the run limit; it reports through GoogleTest.
#include "launch_win32.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "run_limit.h"

namespace e2e {
namespace {

// A handle that is closed when it goes.
struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// A pipe whose one end the program inherits.
struct ChildPipe {
  Handle Ours;
  Handle Theirs;

  // `theyRead` is true for standard input, where the program reads and this process writes, and
  // false for the two outputs. CreatePipe without security attributes makes both ends
  // non-inheritable, and only Theirs is then opened to inheritance: a program that inherited the
  // writing end of its own input would never see that input end.
  explicit ChildPipe(bool theyRead) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    EXPECT_TRUE(CreatePipe(&read, &write, nullptr, 1 << 16));
    Ours.reset(theyRead ? write : read);
    Theirs.reset(theyRead ? read : write);
    SetHandleInformation(Theirs.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
};

}  // namespace

// A pipe ends with a failed ReadFile once its last writing handle is closed, so a failure and a
// read of nothing both stop the loop, and what came before is kept.
std::string ReadAll(HANDLE handle) {
  std::string all;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    all.append(buffer, read);
  }
  return all;
}

WindowsFinished RunOnWindows(const WindowsLaunch& launch, const std::string& input) {
  WindowsFinished result;
  // The program inherits this process's environment, which holds the variables only while it
  // starts.
  for (const auto& [name, value] : launch.Environment) {
    SetEnvironmentVariableW(name.c_str(), value.c_str());
  }
  ChildPipe in(true);
  ChildPipe out(false);
  ChildPipe err(false);
  if (launch.OutputReaderGone) {
    // Closed before the program starts, so that even its first write finds no reader.
    out.Ours.reset();
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.Theirs.get();
  startup.hStdOutput = out.Theirs.get();
  startup.hStdError = err.Theirs.get();
  std::wstring command =
      launch.CommandLine.empty() ? L"\"" + launch.Program + L"\"" : launch.CommandLine;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(
      launch.Program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
      launch.Directory.empty() ? nullptr : launch.Directory.c_str(), &startup, &process);
  for (const auto& [name, value] : launch.Environment) {
    SetEnvironmentVariableW(name.c_str(), nullptr);
  }
  EXPECT_TRUE(started) << "cannot start the program: " << GetLastError();
  // While this process still held the writing ends, the output pipes would never end and ReadAll
  // would not return.
  in.Theirs.reset();
  out.Theirs.reset();
  err.Theirs.reset();
  if (started) {
    // Both outputs are drained while the input is being written; a program blocked on a full
    // output pipe could otherwise stop reading, and both sides would wait for ever.
    std::thread outReader([&] {
      if (out.Ours) {
        result.Out = ReadAll(out.Ours.get());
      }
    });
    std::thread errReader([&] { result.Err = ReadAll(err.Ours.get()); });
    DWORD written = 0;
    WriteFile(in.Ours.get(), input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    // Closing our end is what tells the program that its input is over.
    in.Ours.reset();
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(RunLimit.count())) !=
        WAIT_OBJECT_0) {
      ADD_FAILURE() << "the program ran for more than " << RunLimit.count() << " ms";
      TerminateProcess(process.hProcess, 255);
      // TerminateProcess only starts the ending; the exit status is final once the process handle
      // is signalled.
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    outReader.join();
    errReader.join();
    GetExitCodeProcess(process.hProcess, &result.Status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return result;
}

}  // namespace e2e
