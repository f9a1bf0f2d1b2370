// qvsched.exe's help and refusals as a console user reads them: the same
// text as on other systems, wrapped to the terminal's width whatever the
// length of this system's phrases, and an unknown option refused in one line.
// First: it includes the platform's headers and undoes their macros.
#include "platform/win32/win32_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace qv {
namespace {

using platform::win32::Widen;

struct Said {
  DWORD status = 0;
  std::string text;  // standard output and standard error together
};

// Runs qvsched.exe with `args`, its output into a pipe, to its end.
Said RunQvsched(const std::wstring& args) {
  Said said;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return said;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = write;
  std::wstring command = L"\"" + Widen(QVSCHED_PATH) + L"\" " + args;
  PROCESS_INFORMATION process{};
  const bool started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(write);
  char buffer[512];
  DWORD n = 0;
  while (started && ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0) said.text.append(buffer, n);
  CloseHandle(read);
  if (!started) {
    ADD_FAILURE() << "cannot start qvsched.exe: " << GetLastError();
    return said;
  }
  WaitForSingleObject(process.hProcess, 60000);
  GetExitCodeProcess(process.hProcess, &said.status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return said;
}

TEST(QvschedExeHelp, IsWrappedAsOnOtherSystems) {
  const Said help = RunQvsched(L"--help");
  EXPECT_EQ(help.status, 0u);
  // The files named at the end are this machine's paths.
  const std::string usage = help.text.substr(0, help.text.find("\r\nStart history:"));
  ASSERT_NE(usage.find("--headless"), std::string::npos) << help.text;
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    EXPECT_LE(line.size(), 79u) << line;
  }
}

TEST(QvschedExeHelp, AnUnknownOptionIsRefusedInOneLine) {
  const Said r = RunQvsched(L"--bogus");
  EXPECT_EQ(r.status, 2u);
  EXPECT_EQ(r.text, "qvsched: unknown option '--bogus'\r\nTry 'qvsched --help' for more information.\r\n");
}

}  // namespace
}  // namespace qv
