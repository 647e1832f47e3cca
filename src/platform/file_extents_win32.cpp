// Holes on Windows: a sparse file's allocated ranges come from
// FSCTL_QUERY_ALLOCATED_RANGES, and a target marked with FSCTL_SET_SPARSE
// leaves unallocated whatever is written past or set by its length.
#include <windows.h>
#include <winioctl.h>

#include <array>
#include <vector>

#include "platform/file_extents.hpp"

namespace ondaria::fs {
namespace {

HANDLE handle_of(File& file) { return reinterpret_cast<HANDLE>(file.native_handle()); }

// The volume has no sparse files (FAT, exFAT, some network shares).
bool not_on_this_volume(DWORD code) { return code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED; }

}  // namespace

Result<bool> may_have_holes(File& file) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(handle_of(file), FileBasicInfo, &info, sizeof info)) return fail(last_os_error());
  return (info.FileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0;
}

Result<bool> may_have_holes(File& file, const SourceStamp& /*opened: the attribute is asked for*/) {
  return may_have_holes(file);
}

Result<std::optional<ByteRange>> next_data(File& file, std::uint64_t from) {
  auto length = file.size();
  if (!length) return fail(length.error());
  if (from >= *length) return std::optional<ByteRange>();
  FILE_ALLOCATED_RANGE_BUFFER asked{};
  asked.FileOffset.QuadPart = static_cast<LONGLONG>(from);
  asked.Length.QuadPart = static_cast<LONGLONG>(*length - from);
  // A few at a time: only the first is used, the rest are asked again later.
  std::array<FILE_ALLOCATED_RANGE_BUFFER, 8> found{};
  DWORD bytes = 0;
  if (!DeviceIoControl(handle_of(file), FSCTL_QUERY_ALLOCATED_RANGES, &asked, sizeof asked, found.data(),
                       static_cast<DWORD>(sizeof found), &bytes, nullptr)) {
    const DWORD code = GetLastError();
    if (not_on_this_volume(code)) return data_between(from, *length, *length);
    // More ranges than the buffer holds: the first ones are there.
    if (code != ERROR_MORE_DATA) return fail(os_error(static_cast<int>(code)));
  }
  std::vector<ByteRange> ranges;
  for (DWORD i = 0; i < bytes / sizeof(FILE_ALLOCATED_RANGE_BUFFER); ++i)
    ranges.push_back(ByteRange{static_cast<std::uint64_t>(found[i].FileOffset.QuadPart),
                               static_cast<std::uint64_t>(found[i].Length.QuadPart)});
  return first_data_from(ranges, from, *length);
}

Status keep_holes(File& target) {
  DWORD bytes = 0;
  if (DeviceIoControl(handle_of(target), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &bytes, nullptr)) return {};
  const DWORD code = GetLastError();
  // Such a volume fills the holes with zeros: the copy is whole, only larger.
  if (not_on_this_volume(code)) return {};
  return fail(os_error(static_cast<int>(code)));
}

Status set_length(File& file, std::uint64_t length) {
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFileInformationByHandle(handle_of(file), FileEndOfFileInfo, &info, sizeof info)) return fail(last_os_error());
  return {};
}

}  // namespace ondaria::fs
