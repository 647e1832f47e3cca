/*
 * Implements the drive operations by running Windows' own programs: subst lists, maps and unmaps,
 * and explorer shows a root. The class holds no state, because Windows itself keeps the mappings.
 */
#include <windows.h>

#include "platform/fs.hpp"
#include "platform/drives.hpp"
#include "platform/utf16_win32.hpp"

namespace ondaria {
namespace {

// The system's own copies, never one found first in the current folder.
std::string system_program(const char* name) {
  wchar_t folder[MAX_PATH];
  UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
  // On success n leaves out the terminating zero; when the buffer is too small it is the size
  // needed, so the buffer must not be read.
  if (n == 0 || n >= MAX_PATH) return name;
  return to_utf8(std::wstring(folder, n)) + "\\" + name;
}

// Separate from system_program because explorer.exe lives in the Windows folder, not in the system
// folder.
std::string windows_program(const char* name) {
  wchar_t folder[MAX_PATH];
  UINT n = ::GetWindowsDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return name;
  return to_utf8(std::wstring(folder, n)) + "\\" + name;
}

class SubstDrivePlatform : public DrivePlatform {
 public:
  // The backslash matters: "Z:" alone means the current folder on that drive, "Z:\" its root.
  std::string root_of(const std::string& letter) override { return letter + "\\"; }
  bool root_answers(const std::string& root) override { return fs::attributes(root).has_value(); }

  Result<CapturedOutput> list_mappings() override {
    return run_and_capture(system_program("cmd.exe"), {"/C", "subst"});
  }
  // subst itself, so the folder name is one argument no interpreter reads.
  Result<CapturedOutput> map(const std::string& letter, const std::string& target) override {
    return run_and_capture(system_program("subst.exe"), {letter, target});
  }
  Result<CapturedOutput> unmap(const std::string& letter) override {
    return run_and_capture(system_program("cmd.exe"), {"/C", "subst", letter, "/D"});
  }
  Result<std::optional<CapturedOutput>> open_root(const std::string& root) override {
    if (auto started = start_detached(windows_program("explorer.exe"), {root}); !started) return fail(started.error());
    // Empty because only the start is known here; explorer's exit code is not awaited.
    return std::optional<CapturedOutput>{};
  }
};

}  // namespace

DrivePlatform& native_drive_platform() {
  static SubstDrivePlatform platform;
  return platform;
}

}  // namespace ondaria
