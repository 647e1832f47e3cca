#include "platform/read_back.hpp"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/handles_win32.hpp"

namespace ondaria::fs {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// A handle of its own on the written file (its own position, from the
// start), uncached where the volume takes it.
class ReadBack::Impl {
 public:
  explicit Impl(UniqueHandle h, std::uint64_t left = UINT64_MAX) : h_(std::move(h)), left_(left) {}
  Result<std::size_t> read(std::span<std::byte> buffer) {
    // After a short read the end is reached: the caller's next span may no
    // longer be aligned as an uncached read needs it.
    if (ended_ || left_ == 0) return 0;
    std::size_t wanted = std::min<std::size_t>(buffer.size(), UINT_MAX & ~(kReadBackAlignment - 1));
    // A window's end is read in whole sectors; only its own bytes are given.
    if (left_ < wanted) wanted = static_cast<std::size_t>((left_ + kReadBackAlignment - 1) & ~std::uint64_t{kReadBackAlignment - 1});
    DWORD got = 0;
    if (!ReadFile(h_.get(), buffer.data(), static_cast<DWORD>(wanted), &got, nullptr)) return fail(last_os_error());
    ended_ = got < wanted;
    const std::size_t given = static_cast<std::size_t>(std::min<std::uint64_t>(got, left_));
    left_ -= given;
    return given;
  }

 private:
  UniqueHandle h_;
  std::uint64_t left_;
  bool ended_ = false;
};

ReadBack::ReadBack(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ReadBack::ReadBack(ReadBack&&) noexcept = default;
ReadBack& ReadBack::operator=(ReadBack&&) noexcept = default;
ReadBack::~ReadBack() = default;
Result<std::size_t> ReadBack::read(std::span<std::byte> buffer) { return impl_->read(buffer); }

namespace {

// Opened again through the handle itself, so no name is looked up, at
// `offset` and for `length` bytes. A volume that refuses uncached reads is
// read through the cache instead: the closest it allows, after the flush.
Result<ReadBack> reopened_for_reading(HANDLE h, std::uint64_t offset, std::uint64_t length) {
  UniqueHandle own(ReOpenFile(h, GENERIC_READ, kShareAll, FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN));
  if (!own.valid()) own = UniqueHandle(ReOpenFile(h, GENERIC_READ, kShareAll, FILE_FLAG_SEQUENTIAL_SCAN));
  if (!own.valid()) return fail(last_os_error());
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (offset != 0 && !SetFilePointerEx(own.get(), at, nullptr, FILE_BEGIN)) return fail(last_os_error());
  return ReadBack(std::make_unique<ReadBack::Impl>(std::move(own), length));
}

}  // namespace

Result<ReadBack> read_back(File& written) {
  const HANDLE h = reinterpret_cast<HANDLE>(written.native_handle());
  if (!FlushFileBuffers(h)) return fail(last_os_error());
  return reopened_for_reading(h, 0, UINT64_MAX);
}

// No writing out of a range is started here: Windows has no call for it
// short of flushing the whole file, which each window's read back does.
Status start_writeback(File&, std::uint64_t, std::uint64_t) { return {}; }

Result<ReadBack> read_back_window(File& written, std::uint64_t offset, std::uint64_t length) {
  const HANDLE h = reinterpret_cast<HANDLE>(written.native_handle());
  // Windows flushes no range alone: the whole file's buffers go each time,
  // what is left of them being the windows written since the last.
  if (!FlushFileBuffers(h)) return fail(last_os_error());
  return reopened_for_reading(h, offset, length);
}

Status flush_written(File& written) {
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(written.native_handle()))) return fail(last_os_error());
  return {};
}

}  // namespace ondaria::fs
