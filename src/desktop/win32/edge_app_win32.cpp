#include <windows.h>
#include <shlobj.h>

#include "desktop/win32/edge_app.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"
#include "platform/utf16_win32.hpp"
#include "platform/windows_command_line.hpp"

namespace ondaria {
namespace {

constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";

bool is_file(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Where Edge's installer registers it, else its usual folders.
std::wstring find_edge() {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    wchar_t path[MAX_PATH * 2];
    DWORD size = sizeof path;
    if (RegGetValueW(root, kAppPaths, nullptr, RRF_RT_REG_SZ, nullptr, path, &size) == ERROR_SUCCESS && is_file(path))
      return path;
  }
  for (const KNOWNFOLDERID& folder : {FOLDERID_ProgramFilesX86, FOLDERID_ProgramFiles, FOLDERID_LocalAppData}) {
    wchar_t* base = nullptr;
    if (FAILED(SHGetKnownFolderPath(folder, 0, nullptr, &base))) continue;
    std::wstring candidate = std::wstring(base) + L"\\Microsoft\\Edge\\Application\\msedge.exe";
    CoTaskMemFree(base);
    if (is_file(candidate)) return candidate;
  }
  return {};
}

// A new, empty folder under the user's temporary folder.
Result<std::string> make_profile_folder() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return fail(last_os_error());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring folder = std::wstring(temp, n) + L"ondaria-edge-" + std::to_wstring(GetCurrentProcessId()) +
                                L"-" + std::to_wstring(GetTickCount64() + attempt);
    if (CreateDirectoryW(folder.c_str(), nullptr)) return to_utf8(folder);
    if (GetLastError() != ERROR_ALREADY_EXISTS) return fail(last_os_error());
  }
  return fail(os_error(ERROR_ALREADY_EXISTS));
}

}  // namespace

class EdgeAppWindow::Impl {
 public:
  ~Impl() {
    if (process) {
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
    }
    if (!profile.empty()) (void)fs::remove_tree(to_long_path(profile));  // best effort: stores nothing
  }
  HANDLE process = nullptr;
  DWORD process_id = 0;
  std::string profile;
};

EdgeAppWindow::EdgeAppWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EdgeAppWindow::EdgeAppWindow(EdgeAppWindow&&) noexcept = default;
EdgeAppWindow& EdgeAppWindow::operator=(EdgeAppWindow&&) noexcept = default;
EdgeAppWindow::~EdgeAppWindow() = default;

bool EdgeAppWindow::running() const {
  return impl_ && impl_->process && WaitForSingleObject(impl_->process, 0) == WAIT_TIMEOUT;
}

std::uint32_t EdgeAppWindow::process_id() const { return impl_ ? impl_->process_id : 0; }

Result<EdgeAppWindow> EdgeAppWindow::open(const std::string& url) {
  const std::wstring edge = find_edge();
  if (edge.empty()) return fail(plain_error("No se encontro Microsoft Edge, necesario para mostrar la ventana."));
  auto impl = std::make_unique<Impl>();
  auto profile = make_profile_folder();
  if (!profile) return fail(profile.error());
  impl->profile = *profile;

  const std::string program = to_utf8(edge);
  // A fresh profile would otherwise greet the user with Edge's first-run pages.
  std::wstring line = to_utf16(windows_command_line(
      program, {"--app=" + url, "--window-size=1180,860", "--user-data-dir=" + *profile, "--no-first-run",
                "--no-default-browser-check"}));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(edge.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return fail(last_os_error());
  CloseHandle(info.hThread);
  impl->process = info.hProcess;
  impl->process_id = info.dwProcessId;
  return EdgeAppWindow(std::move(impl));
}

}  // namespace ondaria
