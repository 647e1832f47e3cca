// Process marks on Windows: the host is this installation of Windows (its
// machine GUID, else its computer name), the start time the process's
// creation time.
#include <windows.h>

#include <iterator>
#include <string>

#include "platform/process_marks.hpp"
#include "platform/utf16_win32.hpp"

namespace ondaria::fs {
namespace {

std::uint64_t ticks_of(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

std::optional<std::uint64_t> creation_of(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
  return ticks_of(created);
}

std::optional<std::uint64_t> own_host() {
  wchar_t guid[64];
  DWORD size = sizeof guid;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                   RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, guid, &size) == ERROR_SUCCESS &&
      guid[0] != L'\0')
    return host_key("guid|" + to_utf8(guid));
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 256];
  DWORD length = static_cast<DWORD>(std::size(name));
  if (GetComputerNameExW(ComputerNamePhysicalDnsFullyQualified, name, &length) && length > 0)
    return host_key("name|" + to_utf8(std::wstring(name, length)));
  return std::nullopt;
}

}  // namespace

std::optional<ProcessMark> own_process_mark() {
  auto host = own_host();
  if (!host) return std::nullopt;
  auto started = creation_of(GetCurrentProcess());
  if (!started) return std::nullopt;
  return ProcessMark{*host, GetCurrentProcessId(), *started};
}

bool has_ended(const ProcessMark& mark, const ProcessMark& self) {
  if (mark.host == 0 || mark.host != self.host || mark.pid == 0 || mark.pid > MAXDWORD) return false;
  if (mark == self) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(mark.pid));
  // No process has that id any more; any other refusal (access) tells nothing.
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
  bool ended = false;
  if (auto started = creation_of(process); !started) {
    ended = false;
  } else if (*started != mark.started) {
    ended = true;  // another process took the id
  } else {
    DWORD code = 0;
    // Ended, though someone still holds a handle to it.
    ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  }
  CloseHandle(process);
  return ended;
}

}  // namespace ondaria::fs
