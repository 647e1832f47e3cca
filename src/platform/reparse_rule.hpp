#pragma once
// How Windows tells a link from the data itself, as pure functions so every
// build can test the decision: a reparse point whose tag is a name surrogate
// (symbolic links, junctions) points somewhere else; other reparse points
// (cloud placeholders, deduplicated files) are the file's own content.
#include <cstdint>

namespace ondaria::fs {

inline constexpr std::uint32_t kAttributeDirectory = 0x10;     // FILE_ATTRIBUTE_DIRECTORY
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400; // FILE_ATTRIBUTE_REPARSE_POINT
inline constexpr std::uint32_t kNameSurrogateBit = 0x20000000; // IsReparseTagNameSurrogate

inline bool is_name_surrogate_link(std::uint32_t attributes, std::uint32_t reparse_tag) {
  return (attributes & kAttributeReparsePoint) != 0 && (reparse_tag & kNameSurrogateBit) != 0;
}

enum class TargetKind { file, folder, link };

// What a name met below the destination is, from its own attributes and
// reparse tag (the link itself, never what it points to).
inline TargetKind target_kind(std::uint32_t attributes, std::uint32_t reparse_tag) {
  if (is_name_surrogate_link(attributes, reparse_tag)) return TargetKind::link;
  return (attributes & kAttributeDirectory) != 0 ? TargetKind::folder : TargetKind::file;
}

}  // namespace ondaria::fs
