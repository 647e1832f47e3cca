// Child programs on Windows, as the shortcut commands use them: cmd with both streams and an exit code, detached
// starts, and the command line the C runtime splits back into our arguments.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/drives.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/utf16_win32.hpp"
#include "platform/windows_command_line.hpp"
#include "support/long_temp_win32.hpp"

namespace ondaria {
namespace {

using testing_support::LongTemp;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

TEST(ProcessWin32, CmdWritesBothStreamsAndExitsNonZero) {
  auto out = run_and_capture("cmd", {"/C", "echo salida estandar& echo salida de error 1>&2& exit /b 3"});
  ASSERT_TRUE(out) << out.error().text;
  EXPECT_EQ(trimmed(out->stdout_bytes), "salida estandar");
  EXPECT_EQ(trimmed(out->stderr_bytes), "salida de error");
  EXPECT_EQ(out->exit_code, 3u);

  // Enough output to fill both pipes many times over: neither stream may stall the other.
  // (stdout first, then more than a pipe holds on stderr: read one after the other, this would hang)
  auto chatty = run_and_capture(
      "cmd", {"/C", "for /L %i in (1,1,1000) do @echo linea %i& for /L %i in (1,1,1000) do @echo error %i 1>&2"});
  ASSERT_TRUE(chatty) << chatty.error().text;
  EXPECT_EQ(chatty->exit_code, 0u);
  EXPECT_NE(chatty->stdout_bytes.find("linea 1000"), std::string::npos);
  EXPECT_NE(chatty->stderr_bytes.find("error 1000"), std::string::npos);
}

TEST(ProcessWin32, MissingProgramIsAnError) {
  auto out = run_and_capture("C:\\no\\existe\\programa.exe", {});
  ASSERT_FALSE(out);
  EXPECT_FALSE(out.error().text.empty());
  EXPECT_FALSE(start_detached("C:\\no\\existe\\programa.exe", {}));
}

TEST(ProcessWin32, DetachedStartRunsWithoutWaiting) {
  LongTemp temp;
  const std::string marker = temp.plain() + "\\hecho.txt";
  ASSERT_TRUE(start_detached("cmd", {"/C", "echo hecho>" + marker}));
  bool seen = false;
  for (int i = 0; i < 200 && !seen; ++i) {
    seen = fs::attributes(marker).has_value();
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(seen) << "the detached child never ran";
}

// The quoting table, split again by the system's own parser.
TEST(ProcessWin32, QuotingRoundTripsThroughCommandLineToArgvW) {
  const std::vector<std::vector<std::string>> tables = {
      {""},
      {"simple", "con espacio", "\ttab"},
      {"C:\\Program Files\\x\\", "fin\\\\", "\\\\servidor\\recurso\\"},
      {"comillas \"dentro\"", "\"", "\\\"", "a\\\\\"b", "\"\""},
      {"R&D", "100%", "a|b", "<>", "^", "Z:", "/D"},
      {"ca\xC3\xB1" "on \xE2\x82\xAC", "\xF0\x9F\x98\x80"},
  };
  for (const auto& args : tables) {
    const std::string line = windows_command_line("C:\\Windows\\system32\\cmd.exe", args);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(to_utf16(line).c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> back;
    for (int i = 1; i < argc; ++i) back.push_back(to_utf8(argv[i]));
    LocalFree(argv);
    EXPECT_EQ(back, args) << line;
  }
}

// Wine's subst does not map drives, so the shortcut commands are checked here
// through what the platform runs and answers, not through a real mapping.
TEST(ProcessWin32, DrivePlatformProbesAndListing) {
  DrivePlatform& drives = native_drive_platform();
  EXPECT_TRUE(drives.root_answers("C:\\"));
  EXPECT_FALSE(drives.root_answers("Q:\\"));
  EXPECT_EQ(drives.root_of("Q:"), "Q:\\");
  // Wine's subst answers without mapping anything: only that it runs is checked.
  auto listing = drives.list_mappings();
  ASSERT_TRUE(listing) << listing.error().text;
  EXPECT_EQ(listing->exit_code, 0u);
}

}  // namespace
}  // namespace ondaria
