// Which names below the destination Windows treats as links: the decision is
// made on a handle's attribute-tag information, here fed by hand, since Wine
// cannot make links to test it for real.
#include <gtest/gtest.h>

#include "platform/reparse_rule.hpp"

namespace ondaria::fs {
namespace {

struct TagCase {
  const char* what;
  std::uint32_t attributes;
  std::uint32_t tag;
  TargetKind kind;
};

TEST(ReparseRule, NameSurrogatesAreLinksOtherReparsePointsAreData) {
  constexpr std::uint32_t kArchive = 0x20;
  const TagCase cases[] = {
      {"plain file", kArchive, 0, TargetKind::file},
      {"plain folder", kAttributeDirectory, 0, TargetKind::folder},
      {"file symbolic link", kAttributeReparsePoint | kArchive, 0xA000000C, TargetKind::link},
      {"folder symbolic link", kAttributeReparsePoint | kAttributeDirectory, 0xA000000C, TargetKind::link},
      {"junction", kAttributeReparsePoint | kAttributeDirectory, 0xA0000003, TargetKind::link},
      {"cloud placeholder folder", kAttributeReparsePoint | kAttributeDirectory, 0x9000001A, TargetKind::folder},
      {"deduplicated file", kAttributeReparsePoint | kArchive, 0x80000013, TargetKind::file},
      {"app execution alias", kAttributeReparsePoint | kArchive, 0x8000001B, TargetKind::file},
      // A tag left over without the attribute is not a reparse point at all.
      {"stale tag, no attribute", kAttributeDirectory, 0xA0000003, TargetKind::folder},
  };
  for (const auto& c : cases) EXPECT_EQ(target_kind(c.attributes, c.tag), c.kind) << c.what;
}

}  // namespace
}  // namespace ondaria::fs
