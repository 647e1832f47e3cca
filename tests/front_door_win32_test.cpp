// ondaria.exe itself, with a stand-in for Edge registered where Edge's
// installer registers it: the browser's command line, the page's stream, the
// end of the program once the page is gone, and the profile folder removed.
#include <windows.h>

#include <gtest/gtest.h>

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

TEST(FrontDoorWin32, OpensThePageInTheBrowserAndEndsWhenThePageIsGone) {
  const std::wstring program = beside_tests(L"ondaria.exe");
  const std::wstring fake_edge = beside_tests(L"ondaria_fake_edge.exe");
  ASSERT_NE(GetFileAttributesW(program.c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_NE(GetFileAttributesW(fake_edge.c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kAppPaths, nullptr, REG_SZ, fake_edge.c_str(),
                            static_cast<DWORD>((fake_edge.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  testing_support::LongTemp temp;
  const std::string log = temp.plain() + "\\edge.txt";
  SetEnvironmentVariableW(L"ONDARIA_FAKE_EDGE_LOG", to_utf16(log).c_str());

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  std::wstring line = L"\"" + program + L"\"";
  ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &child));
  CloseHandle(child.hThread);
  const DWORD waited = WaitForSingleObject(child.hProcess, 60000);
  DWORD exit_code = 1234;
  GetExitCodeProcess(child.hProcess, &exit_code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
  CloseHandle(child.hProcess);
  SetEnvironmentVariableW(L"ONDARIA_FAKE_EDGE_LOG", nullptr);
  RegDeleteKeyW(HKEY_CURRENT_USER, kAppPaths);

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

}  // namespace
}  // namespace ondaria
