// ondaria.exe itself, with a stand-in for Edge registered where Edge's
// installer registers it: the browser's command line, the page's stream, the
// end of the program once the page is gone, and the profile folder removed;
// a job running then is stopped first, and a reload leaves it running. The
// stand-in shows a real window, as Edge does: the program gives it its title,
// icon and minimum size, owns its dialogs by it, and ends when it closes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/utf16_win32.hpp"
#include "support/long_temp_win32.hpp"

namespace ondaria {
namespace {

constexpr wchar_t kAppPaths[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";

std::wstring beside_tests(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  std::wstring path(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string value_of(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const auto& line : lines)
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  return "<missing " + prefix + ">";
}

struct ProgramRun {
  DWORD waited = WAIT_FAILED;
  DWORD exit_code = 1234;
  ULONGLONG ended_at = 0;  // GetTickCount64 when it was seen to end
};

// Runs ondaria.exe with the stand-in registered as Edge; the stand-in logs to
// `log` and, given `job`, starts that job before it goes away.
// `flags` are the stand-in's switches of that name, set to 1 for this run.
// `program` is the ondaria.exe beside the tests unless given.
ProgramRun run_program(const std::string& log, const std::string& job = "", bool reload = false,
                       DWORD limit_ms = 60000, const std::vector<std::wstring>& flags = {},
                       std::wstring program = {}) {
  ProgramRun run;
  if (program.empty()) program = beside_tests(L"ondaria.exe");
  const std::wstring fake_edge = beside_tests(L"ondaria_fake_edge.exe");
  EXPECT_NE(GetFileAttributesW(program.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(fake_edge.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kAppPaths, nullptr, REG_SZ, fake_edge.c_str(),
                            static_cast<DWORD>((fake_edge.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  SetEnvironmentVariableW(L"ONDARIA_FAKE_EDGE_LOG", to_utf16(log).c_str());
  SetEnvironmentVariableW(L"ONDARIA_FAKE_EDGE_JOB", job.empty() ? nullptr : to_utf16(job).c_str());
  SetEnvironmentVariableW(L"ONDARIA_FAKE_EDGE_RELOAD", reload ? L"1" : nullptr);
  for (const auto& flag : flags) SetEnvironmentVariableW(flag.c_str(), L"1");

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  std::wstring line = L"\"" + program + L"\"";
  if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
    CloseHandle(child.hThread);
    run.waited = WaitForSingleObject(child.hProcess, limit_ms);
    run.ended_at = GetTickCount64();
    GetExitCodeProcess(child.hProcess, &run.exit_code);
    if (run.waited != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hProcess);
  } else {
    ADD_FAILURE() << "cannot start ondaria.exe";
  }
  SetEnvironmentVariableW(L"ONDARIA_FAKE_EDGE_LOG", nullptr);
  SetEnvironmentVariableW(L"ONDARIA_FAKE_EDGE_JOB", nullptr);
  SetEnvironmentVariableW(L"ONDARIA_FAKE_EDGE_RELOAD", nullptr);
  for (const auto& flag : flags) SetEnvironmentVariableW(flag.c_str(), nullptr);
  RegDeleteKeyW(HKEY_CURRENT_USER, kAppPaths);
  return run;
}

// Wine has no WebView2 runtime: the loader beside the program says so, and
// the program opens the page in the Edge app window instead.
TEST(FrontDoorWin32, OpensThePageInTheBrowserAndEndsWhenThePageIsGone) {
#ifdef ONDARIA_HAS_WEBVIEW2
  ASSERT_NE(GetFileAttributesW(beside_tests(L"WebView2Loader.dll").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the WebView2 loader is not beside ondaria.exe";
#endif
  testing_support::LongTemp temp;
  const std::string log = temp.plain() + "\\edge.txt";
  const ProgramRun run = run_program(log);
  const DWORD waited = run.waited;
  const DWORD exit_code = run.exit_code;

  ASSERT_EQ(waited, WAIT_OBJECT_0) << "ondaria.exe did not end after the page went away";
  EXPECT_EQ(exit_code, 0u);
  const auto args = lines_of(log);
  const std::string url = value_of(args, "--app=");
  EXPECT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  const std::size_t key = url.find("/#key=");
  ASSERT_NE(key, std::string::npos) << url;
  EXPECT_EQ(url.size() - key - 6, 64u) << "a 256-bit key in hexadecimal";
  EXPECT_EQ(value_of(args, "--window-size="), "1180,860");
  EXPECT_EQ(value_of(args, "profile-folder-exists="), "1");
  EXPECT_EQ(value_of(args, "events-answer="), "HTTP/1.1 200");

  // The profile folder lies under the user's temporary folder and is gone afterwards.
  const std::string profile = value_of(args, "--user-data-dir=");
  wchar_t temp_folder[MAX_PATH + 1];
  const std::string temp_root = to_utf8({temp_folder, GetTempPathW(MAX_PATH + 1, temp_folder)});
  EXPECT_TRUE(profile.starts_with(temp_root)) << profile;
  EXPECT_EQ(GetFileAttributesW(to_utf16(profile).c_str()), INVALID_FILE_ATTRIBUTES) << profile;
}

// Without its loader beside it (a copy of the program on its own) the
// program opens the page in the Edge app window all the same.
TEST(FrontDoorWin32, OpensThePageInTheBrowserWithoutTheWebView2Loader) {
  testing_support::LongTemp temp;
  const std::wstring alone = to_utf16(temp.plain()) + L"\\ondaria.exe";
  ASSERT_TRUE(CopyFileW(beside_tests(L"ondaria.exe").c_str(), alone.c_str(), TRUE));
  const std::string log = temp.plain() + "\\edge.txt";
  const ProgramRun run = run_program(log, "", false, 60000, {}, alone);
  ASSERT_EQ(run.waited, WAIT_OBJECT_0) << "ondaria.exe did not end after the page went away";
  EXPECT_EQ(run.exit_code, 0u);
  const auto lines = lines_of(log);
  EXPECT_TRUE(value_of(lines, "--app=").starts_with("http://127.0.0.1:")) << value_of(lines, "--app=");
  EXPECT_EQ(value_of(lines, "events-answer="), "HTTP/1.1 200");
}

// The window the browser shows is the program's window: titled "Ondaria"
// (again after the page titles it), given the program's icons, never smaller
// inside than 980 x 700 once a drag or a resize is over, and the owner of
// every dialog the page asks for, kept disabled while one is open. The
// stand-in checks each from its side, on its own window.
TEST(FrontDoorWin32, LooksAfterTheBrowsersWindowAndOwnsTheDialogsByIt) {
  testing_support::LongTemp temp;
  const std::string log = temp.plain() + "\\edge.txt";
  const ProgramRun run = run_program(log, "", false, 90000, {L"ONDARIA_FAKE_EDGE_WINDOW"});
  ASSERT_EQ(run.waited, WAIT_OBJECT_0) << "ondaria.exe did not end after the window closed";
  EXPECT_EQ(run.exit_code, 0u);
  const auto lines = lines_of(log);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"window-shown=", "1"},
      {"title-set=", "1"},
      {"title-put-back=", "1"},
      {"icon-big-set=", "1"},
      {"icon-small-set=", "1"},
      {"icons-differ=", "1"},
      {"message-owned=", "1"},
      {"message-window-disabled=", "1"},
      {"message-answer=", "200 null"},
      {"ask-owned=", "1"},
      {"ask-window-disabled=", "1"},
      {"ask-answer=", "200 true"},
      {"open-owned=", "1"},
      {"open-window-disabled=", "1"},
      {"open-answer=", "200 null"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(value_of(lines, key), value) << key;

  const auto size_of = [&](const std::string& key) {
    const std::string text = value_of(lines, key);
    const std::size_t x = text.find('x');
    return std::pair{std::atoi(text.c_str()), x == std::string::npos ? 0 : std::atoi(text.c_str() + x + 1)};
  };
  const auto [start_w, start_h] = size_of("inner-at-start=");
  EXPECT_GE(start_w, 980) << "the window starts smaller inside than the minimum";
  EXPECT_GE(start_h, 700);
  const auto [drag_w, drag_h] = size_of("inner-while-dragging=");
  EXPECT_LT(drag_w, 980) << "the window was resized under the user's drag";
  for (const char* key : {"inner-after-drag=", "inner-after-resize="}) {
    const auto [w, h] = size_of(key);
    EXPECT_GE(w, 980) << key;
    EXPECT_GE(h, 700) << key;
  }
}

// A page that went elsewhere (its stream gone) in a window still open is not
// the end: the program stays until the window closes, so a running job is not
// stopped for a page the user can still bring back. The close itself is seen
// at once, without waiting for the server to notice the stream is gone.
TEST(FrontDoorWin32, EndsWhenTheWindowClosesNotWhenThePageLeavesIt) {
  testing_support::LongTemp temp;
  const std::string log = temp.plain() + "\\edge.txt";
  const ProgramRun run = run_program(log, "", false, 60000, {L"ONDARIA_FAKE_EDGE_LEAVE"});
  ASSERT_EQ(run.waited, WAIT_OBJECT_0) << "ondaria.exe did not end after the window closed";
  EXPECT_EQ(run.exit_code, 0u);
  const auto lines = lines_of(log);
  const std::string left = value_of(lines, "stream-closed-at="), closed = value_of(lines, "window-closed-at=");
  ASSERT_FALSE(left.starts_with("<missing")) << left;
  ASSERT_FALSE(closed.starts_with("<missing")) << closed;
  const ULONGLONG closed_at = std::strtoull(closed.c_str(), nullptr, 10);
  EXPECT_GE(closed_at - std::strtoull(left.c_str(), nullptr, 10), 4500u) << "the stand-in kept its window too briefly";
  EXPECT_GE(run.ended_at, closed_at) << "ended while the window was still open";
  EXPECT_LE(run.ended_at - closed_at, 250u + 3000u) << "the program saw the window closed late";
}

std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Edge's close cannot be refused: once the page is gone for good, a move still
// running is stopped at its next check and waited for before the program
// ends, so no file is left cut off. Stopped, it leaves no temporary file; cut
// off by the end of the process, its unfinished copy would stay. A reload
// before that (the stream back within the grace) leaves the job running.
TEST(FrontDoorWin32, StopsARunningMoveOnceThePageIsGoneNotWhenItReloads) {
  testing_support::LongTemp temp;
  const std::string log = temp.plain() + "\\edge.txt";
  const std::string source = temp.plain() + "\\origen\\grande.bin";
  const std::string destination = temp.plain() + "\\destino";
  ASSERT_TRUE(CreateDirectoryW(to_utf16(temp.plain() + "\\origen").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(to_utf16(destination).c_str(), nullptr));
  // 16 GiB with no data written: sparse where the file system allows it, so
  // the job reads zeros for far longer than the test lets it run.
  constexpr LONGLONG kSize = 16LL << 30;
  {
    HANDLE h = CreateFileW(to_utf16(source).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);  // best effort
    LARGE_INTEGER end;
    end.QuadPart = kSize;
    ASSERT_TRUE(SetFilePointerEx(h, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
  }
  const std::string job = R"({"request":{"operation":"move","sources":[)" + json_text(source) +
                          R"(],"destination":)" + json_text(destination) + "}}";

  const ProgramRun run = run_program(log, job, true, 120000);
  ASSERT_EQ(run.waited, WAIT_OBJECT_0) << "ondaria.exe did not end after the page went away";
  EXPECT_EQ(run.exit_code, 0u);
  const auto lines = lines_of(log);
  EXPECT_EQ(value_of(lines, "job-answer="), "HTTP/1.1 200 OK");
  ASSERT_EQ(value_of(lines, "job-moving="), "1") << "the job never moved a byte while the page was there";
  EXPECT_EQ(value_of(lines, "reload-progress-after-grace="), "1") << "after a reload the job did not go on";
  EXPECT_EQ(value_of(lines, "reload-stop-seen="), "0") << "a reload stopped the job";
  const std::string closed_text = value_of(lines, "stream-closed-at=");
  ASSERT_FALSE(closed_text.starts_with("<missing")) << closed_text;
  const ULONGLONG after_ms = run.ended_at - std::strtoull(closed_text.c_str(), nullptr, 10);
  // The stand-in's window closed with its stream: the program sees it at its
  // next look (every 250 ms); the stop itself takes one chunk, well inside its
  // limit of 5 s.
  EXPECT_LE(after_ms, 250u + 5000u + 2000u);

  // Nothing but what the user had: the source whole where it was, no target
  // under its name and no unfinished copy under a temporary one.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(to_utf16(source).c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ((static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, kSize);
  std::vector<std::string> left;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(to_utf16(destination + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = to_utf8(found.cFileName);
      if (name != "." && name != "..") left.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  EXPECT_TRUE(left.empty()) << "left in the destination: " << left.front() << " (" << left.size() << " entries)";
}

}  // namespace
}  // namespace ondaria
