// The native calls behind handles_win32.hpp. Only NtCreateFile takes a folder
// handle and one name (OBJECT_ATTRIBUTES.RootDirectory). Renames use
// NtSetInformationFile too: it takes the folder handle and bare name as
// documented, where Wine's SetFileInformationByHandle refuses them as an
// invalid parameter.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/handle_rules.hpp"
#include "platform/handles_win32.hpp"

namespace ondaria::fs {
namespace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr auto kFileRenameInformation = static_cast<FILE_INFORMATION_CLASS>(10);
constexpr auto kFileDispositionInformation = static_cast<FILE_INFORMATION_CLASS>(13);
constexpr auto kFileDispositionInformationEx = static_cast<FILE_INFORMATION_CLASS>(64);
constexpr auto kFileRenameInformationEx = static_cast<FILE_INFORMATION_CLASS>(65);
constexpr std::uint32_t kStatusCannotDelete = 0xC0000121;  // a read-only file under the plain disposition
// Attributes a file has but cannot be given.
constexpr DWORD kNotSettable = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

std::uint32_t code_of(NTSTATUS status) { return static_cast<std::uint32_t>(status); }
bool succeeded(NTSTATUS status) { return status >= 0; }

// 100-nanosecond ticks between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochTicks = 116444736000000000LL;

std::int64_t ns_of(const LARGE_INTEGER& ticks) { return (ticks.QuadPart - kEpochTicks) * 100; }
std::int64_t ns_of(const FILETIME& t) {
  LARGE_INTEGER ticks;
  ticks.LowPart = t.dwLowDateTime;
  ticks.HighPart = static_cast<LONG>(t.dwHighDateTime);
  return ns_of(ticks);
}
Error error_of(NTSTATUS status) { return os_error(static_cast<int>(RtlNtStatusToDosError(status))); }

// FILE_RENAME_INFORMATION: the extended form's flags share their place with
// the plain form's one BOOLEAN.
struct RenameInformation {
  union {
    BOOLEAN replace_if_exists;
    ULONG flags;
  };
  HANDLE root_directory;
  ULONG file_name_length;  // in bytes
  WCHAR file_name[1];
};

NTSTATUS set_information(HANDLE h, void* info, ULONG size, FILE_INFORMATION_CLASS kind) {
  IO_STATUS_BLOCK io{};
  return NtSetInformationFile(h, &io, info, size, kind);
}

NTSTATUS rename_once(HANDLE file, HANDLE folder, const std::wstring& name, bool extended, bool replace) {
  const std::size_t name_bytes = name.size() * sizeof(wchar_t);
  const std::size_t size = std::max(sizeof(RenameInformation), offsetof(RenameInformation, file_name) + name_bytes);
  std::vector<std::uint64_t> storage(size / sizeof(std::uint64_t) + 1);  // zeroed, and aligned for the handle
  auto* info = reinterpret_cast<RenameInformation*>(storage.data());
  if (extended)
    info->flags = rename_flags(replace);
  else
    info->replace_if_exists = replace ? TRUE : FALSE;
  info->root_directory = folder;
  info->file_name_length = static_cast<ULONG>(name_bytes);
  std::memcpy(info->file_name, name.data(), name_bytes);
  return set_information(file, info, static_cast<ULONG>(size),
                         extended ? kFileRenameInformationEx : kFileRenameInformation);
}

NTSTATUS dispose(HANDLE h, bool extended, bool ignore_read_only) {
  if (extended) {
    ULONG flags = disposition_flags(ignore_read_only);
    return set_information(h, &flags, sizeof flags, kFileDispositionInformationEx);
  }
  BOOLEAN delete_file = TRUE;
  return set_information(h, &delete_file, sizeof delete_file, kFileDispositionInformation);
}

Status set_attributes(HANDLE h, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // zero times stay as they are
  attributes &= ~kNotSettable;
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;  // 0 would mean "unchanged"
  if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) return fail(last_os_error());
  return {};
}

// The plain disposition refuses a read-only file: the attribute is taken
// away from that same file, and given back if it still cannot go.
Status dispose_read_only(HANDLE h, NTSTATUS refused) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
      !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
    return fail(error_of(refused));
  const DWORD kept = basic.FileAttributes;
  const DWORD cleared = kept & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  // Windows asks the handle for the right to change attributes, which a
  // handle opened for deletion lacks: the same file is opened again for it.
  // Wine lets any handle change them, and refuses that second opening of a
  // read-only file.
  HANDLE changer = h;
  UniqueHandle reopened;
  if (auto changed = set_attributes(h, cleared); !changed) {
    if (changed.error().os_code != ERROR_ACCESS_DENIED) return changed;
    reopened = UniqueHandle(
        ReOpenFile(h, FILE_WRITE_ATTRIBUTES, kShareAll, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS));
    if (!reopened.valid()) return fail(last_os_error());
    if (auto again = set_attributes(reopened.get(), cleared); !again) return again;
    changer = reopened.get();
  }
  const NTSTATUS status = dispose(h, false, false);
  if (succeeded(status)) return {};
  (void)set_attributes(changer, kept);
  return fail(error_of(status));
}

}  // namespace

Result<UniqueHandle> open_below(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
                                ULONG options, ULONG attributes) {
  // An empty name would be the folder itself.
  if (name.empty() || name.size() > 32767) return fail(os_error(ERROR_INVALID_NAME));
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES object;
  InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  const NTSTATUS status = NtCreateFile(&h, access | SYNCHRONIZE, &object, &io, nullptr, attributes, kShareAll,
                                       disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!succeeded(status)) return fail(error_of(status));
  return UniqueHandle(h);
}

Status rename_through(HANDLE file, HANDLE folder, const std::wstring& name, bool replace) {
  NTSTATUS status = rename_once(file, folder, name, true, replace);
  if (after_extended_call(code_of(status)) == ExtendedCall::plain_instead)
    status = rename_once(file, folder, name, false, replace);
  if (succeeded(status)) return {};
  if (is_name_taken(code_of(status))) return fail(os_error(ERROR_ALREADY_EXISTS));
  return fail(error_of(status));
}

Status delete_through(HANDLE h, bool ignore_read_only) {
  NTSTATUS status = dispose(h, true, ignore_read_only);
  switch (after_extended_call(code_of(status))) {
    case ExtendedCall::done: return {};
    case ExtendedCall::failed: return fail(error_of(status));
    case ExtendedCall::plain_instead: break;
  }
  status = dispose(h, false, false);
  if (succeeded(status)) return {};
  if (ignore_read_only && code_of(status) == kStatusCannotDelete) return dispose_read_only(h, status);
  return fail(error_of(status));
}

Result<SourceStamp> stamp_of_handle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return fail(last_os_error());
  SourceStamp s;
  s.identity = FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  s.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  s.modified_ns = ns_of(info.ftLastWriteTime);
  s.links = info.nNumberOfLinks;
  FILE_BASIC_INFO basic{};
  // The change time catches a rewrite that kept size and write time; some
  // file systems (and Wine) do not keep one, which then compares as 0.
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) s.changed_ns = ns_of(basic.ChangeTime);
  return s;
}

}  // namespace ondaria::fs
