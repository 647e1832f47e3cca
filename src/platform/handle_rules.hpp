#pragma once
// What Windows' answers mean when a file is renamed or deleted through its
// open handle, as pure functions over the system's own status values so every
// build can test the decisions. The values are spelt here so this header
// needs no Windows header.
#include <cstdint>

namespace ondaria::fs {

// NTSTATUS values met on the way.
inline constexpr std::uint32_t kStatusSuccess = 0;
inline constexpr std::uint32_t kStatusNotImplemented = 0xC0000002;
inline constexpr std::uint32_t kStatusInvalidInfoClass = 0xC0000003;
inline constexpr std::uint32_t kStatusInvalidParameter = 0xC000000D;
inline constexpr std::uint32_t kStatusInvalidDeviceRequest = 0xC0000010;
inline constexpr std::uint32_t kStatusObjectNameCollision = 0xC0000035;
inline constexpr std::uint32_t kStatusNotSupported = 0xC00000BB;

// FILE_RENAME_REPLACE_IF_EXISTS, FILE_RENAME_POSIX_SEMANTICS.
inline constexpr std::uint32_t kRenameReplaceIfExists = 0x1;
inline constexpr std::uint32_t kRenamePosixSemantics = 0x2;
// FILE_DISPOSITION_DELETE, _POSIX_SEMANTICS, _IGNORE_READONLY_ATTRIBUTE.
inline constexpr std::uint32_t kDispositionDelete = 0x1;
inline constexpr std::uint32_t kDispositionPosixSemantics = 0x2;
inline constexpr std::uint32_t kDispositionIgnoreReadOnly = 0x10;

// Only a target that was there, and checked, when the file began is
// replaced; anything that appeared since was never looked at.
inline bool rename_replaces(bool replace_existing, bool existed_when_begun) {
  return replace_existing && existed_when_begun;
}

// Flags of the extended rename. Replacing takes the name even from a target
// others hold open, as a POSIX rename does; a read-only target stays refused.
inline std::uint32_t rename_flags(bool replace) {
  return replace ? kRenameReplaceIfExists | kRenamePosixSemantics : 0;
}

// Flags of the extended deletion: the name goes at once, even while others
// hold the file open.
inline std::uint32_t disposition_flags(bool ignore_read_only) {
  return kDispositionDelete | kDispositionPosixSemantics | (ignore_read_only ? kDispositionIgnoreReadOnly : 0);
}

enum class ExtendedCall {
  done,
  plain_instead,  // the system or file system lacks the extended form (or its flags)
  failed,
};

// After an extended rename or deletion: older Windows, Wine and file systems
// without POSIX semantics refuse the call itself, and its plain form is asked
// instead. A parameter that was really wrong fails the plain form too.
inline ExtendedCall after_extended_call(std::uint32_t status) {
  switch (status) {
    case kStatusSuccess: return ExtendedCall::done;
    case kStatusNotImplemented:
    case kStatusInvalidInfoClass:
    case kStatusInvalidParameter:
    case kStatusInvalidDeviceRequest:
    case kStatusNotSupported: return ExtendedCall::plain_instead;
    default: return ExtendedCall::failed;
  }
}

inline bool is_name_taken(std::uint32_t status) { return status == kStatusObjectNameCollision; }

enum class TakenName {
  target_exists,  // the caller asked not to replace
  link_refused,   // a link appeared there: never replaced
  system_error,   // something else appeared since the file began: its own error
};

// Why a rename found its name taken, from what is there now.
inline TakenName taken_name(bool replace_existing, bool there_is_link) {
  if (!replace_existing) return TakenName::target_exists;
  return there_is_link ? TakenName::link_refused : TakenName::system_error;
}

}  // namespace ondaria::fs
