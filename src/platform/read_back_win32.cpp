#include "platform/read_back.hpp"

#include <windows.h>

#include <algorithm>
#include <climits>

#include "platform/handles_win32.hpp"

namespace ondaria::fs {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// A handle of its own on the written file (its own position, from the
// start), uncached where the volume takes it.
class ReadBack::Impl {
 public:
  explicit Impl(UniqueHandle h) : h_(std::move(h)) {}
  Result<std::size_t> read(std::span<std::byte> buffer) {
    // After a short read the end is reached: the caller's next span may no
    // longer be aligned as an uncached read needs it.
    if (ended_) return 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), UINT_MAX & ~(kReadBackAlignment - 1)));
    DWORD got = 0;
    if (!ReadFile(h_.get(), buffer.data(), wanted, &got, nullptr)) return fail(last_os_error());
    ended_ = got < wanted;
    return static_cast<std::size_t>(got);
  }

 private:
  UniqueHandle h_;
  bool ended_ = false;
};

ReadBack::ReadBack(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ReadBack::ReadBack(ReadBack&&) noexcept = default;
ReadBack& ReadBack::operator=(ReadBack&&) noexcept = default;
ReadBack::~ReadBack() = default;
Result<std::size_t> ReadBack::read(std::span<std::byte> buffer) { return impl_->read(buffer); }

Result<ReadBack> read_back(File& written) {
  const HANDLE h = reinterpret_cast<HANDLE>(written.native_handle());
  if (!FlushFileBuffers(h)) return fail(last_os_error());
  // Opened again through the handle itself, so no name is looked up. A
  // volume that refuses uncached reads is read through the cache instead:
  // the closest it allows, after the flush.
  UniqueHandle uncached(ReOpenFile(h, GENERIC_READ, kShareAll, FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN));
  if (uncached.valid()) return ReadBack(std::make_unique<ReadBack::Impl>(std::move(uncached)));
  UniqueHandle cached(ReOpenFile(h, GENERIC_READ, kShareAll, FILE_FLAG_SEQUENTIAL_SCAN));
  if (!cached.valid()) return fail(last_os_error());
  return ReadBack(std::make_unique<ReadBack::Impl>(std::move(cached)));
}

}  // namespace ondaria::fs
