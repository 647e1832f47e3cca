// How Windows' answers to a rename or deletion through a handle are read,
// tested on every build.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/handle_rules.hpp"

namespace ondaria::fs {
namespace {

TEST(HandleRules, ExtendedCallsFallBackOnlyWhenTheCallItselfIsRefused) {
  const struct {
    std::uint32_t status;
    ExtendedCall expected;
  } cases[] = {
      {kStatusSuccess, ExtendedCall::done},
      {kStatusNotImplemented, ExtendedCall::plain_instead},
      {kStatusInvalidInfoClass, ExtendedCall::plain_instead},  // older Windows
      {kStatusInvalidParameter, ExtendedCall::plain_instead},  // flags a file system lacks
      {kStatusInvalidDeviceRequest, ExtendedCall::plain_instead},
      {kStatusNotSupported, ExtendedCall::plain_instead},
      // Real refusals are never retried in another form.
      {kStatusObjectNameCollision, ExtendedCall::failed},
      {0xC0000022, ExtendedCall::failed},  // access denied
      {0xC0000043, ExtendedCall::failed},  // sharing violation
      {0xC0000121, ExtendedCall::failed},  // cannot delete (read-only)
      {0xC0000056, ExtendedCall::failed},  // delete pending
  };
  for (const auto& c : cases) EXPECT_EQ(after_extended_call(c.status), c.expected) << std::hex << c.status;
  EXPECT_TRUE(is_name_taken(kStatusObjectNameCollision));
  EXPECT_FALSE(is_name_taken(0xC0000022));
}

TEST(HandleRules, OnlyACheckedTargetIsReplacedAndNeverAgainstTheCallersWord) {
  const struct {
    bool replace_existing, existed_when_begun, replaces;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const auto& c : cases)
    EXPECT_EQ(rename_replaces(c.replace_existing, c.existed_when_begun), c.replaces)
        << c.replace_existing << c.existed_when_begun;

  EXPECT_EQ(rename_flags(false) & kRenameReplaceIfExists, 0u);
  EXPECT_EQ(rename_flags(true), kRenameReplaceIfExists | kRenamePosixSemantics);
  // A read-only target is never taken by the rename (0x40 would ignore it).
  EXPECT_EQ(rename_flags(true) & 0x40u, 0u);
}

TEST(HandleRules, DeletionFlagsIgnoreReadOnlyOnlyWhenAsked) {
  EXPECT_EQ(disposition_flags(true), kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadOnly);
  EXPECT_EQ(disposition_flags(false), kDispositionDelete | kDispositionPosixSemantics);
}

TEST(HandleRules, ATakenNameIsToldByTheCallersWordThenByWhatIsThere) {
  const struct {
    bool replace_existing, there_is_link;
    TakenName expected;
  } cases[] = {
      {false, false, TakenName::target_exists},
      {false, true, TakenName::target_exists},  // left as it is, like any existing entry
      {true, true, TakenName::link_refused},
      {true, false, TakenName::system_error},
  };
  for (const auto& c : cases)
    EXPECT_EQ(taken_name(c.replace_existing, c.there_is_link), c.expected) << c.replace_existing << c.there_is_link;
}

}  // namespace
}  // namespace ondaria::fs
