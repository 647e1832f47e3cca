// Temporary names carry their writer, so a later job can tell what a killed
// one left; only names of exactly our form are ever read as ours.
#include <gtest/gtest.h>

#include <string>

#include "platform/process_marks.hpp"
#include "platform/target_names.hpp"

namespace ondaria::fs {
namespace {

const std::string kToken = "0123456789abcdef";

TEST(TargetNames, ATemporaryNameGivesBackItsWriter) {
  const ProcessMark cases[] = {
      {0x00ab00cd00ef0012ull, 4242, 987654321},
      {0xffffffffffffffffull, 18446744073709551615ull, 18446744073709551615ull},
      {1, 1, 0},
  };
  for (const auto& mark : cases) {
    for (std::uint64_t n : {0ull, 7ull, 123456789ull}) {
      const std::string name = temporary_name(mark, kToken, n);
      EXPECT_TRUE(name.starts_with(".ondaria-")) << name;
      EXPECT_TRUE(name.ends_with(".tmp")) << name;
      EXPECT_EQ(temporary_name_writer(name), mark) << name;
    }
  }
  // An unknown writer is written as zeros, which no one judges ended.
  const std::string unknown = temporary_name(std::nullopt, kToken, 3);
  EXPECT_EQ(unknown, ".ondaria-0000000000000000-0-0-" + kToken + "-3.tmp");
  EXPECT_EQ(temporary_name_writer(unknown), ProcessMark{});
}

TEST(TargetNames, OnlyNamesOfExactlyOurFormAreOurs) {
  const std::string host = "00ab00cd00ef0012";
  const char* names[] = {
      // The form before names carried their writer: whose it is cannot be told.
      ".ondaria-0123456789abcdef-3.tmp",
      ".ondaria-.tmp",
      ".ondaria-foo.tmp",
      "ondaria-00ab00cd00ef0012-1-2-0123456789abcdef-3.tmp",     // not hidden
      ".ondaria-00ab00cd00ef0012-1-2-0123456789abcdef-3.tmp~",   // another program's copy
      ".ondaria-00ab00cd00ef0012-1-2-0123456789abcdef-3.TMP",
      ".ondaria-00AB00CD00EF0012-1-2-0123456789abcdef-3.tmp",    // upper-case hex is not written
      ".ondaria-00ab00cd00ef001-1-2-0123456789abcdef-3.tmp",     // 15 digits
      ".ondaria-00ab00cd00ef0012-1-2-0123456789abcde-3.tmp",
      ".ondaria-00ab00cd00ef0012-01-2-0123456789abcdef-3.tmp",   // leading zero
      ".ondaria-00ab00cd00ef0012-+1-2-0123456789abcdef-3.tmp",
      ".ondaria-00ab00cd00ef0012--2-0123456789abcdef-3.tmp",
      ".ondaria-00ab00cd00ef0012-1-2-0123456789abcdef-3-4.tmp",  // a field too many
      ".ondaria-00ab00cd00ef0012-1-0123456789abcdef-3.tmp",      // one too few
      ".ondaria-00ab00cd00ef0012-18446744073709551616-2-0123456789abcdef-3.tmp",  // past 64 bits
      ".ondaria-00ab00cd00ef0012-1-2-0123456789abcdef-x.tmp",
      ".ondaria-00ab00cd00ef0012-1-2-0123456789abcdef-.tmp",
  };
  for (const char* name : names) EXPECT_EQ(temporary_name_writer(name), std::nullopt) << name;
  EXPECT_EQ(temporary_name_writer(".ondaria-" + host + "-1-2-" + kToken + "-3.tmp"),
            (ProcessMark{0x00ab00cd00ef0012ull, 1, 2}));
}

// What can be told without another process: this one is alive; a process
// with this one's id that started at another time has ended; a writer on
// another host, or an unknown one, is never judged ended.
TEST(ProcessMarks, OnlyAWriterCertainlyGoneHasEnded) {
  auto self = own_process_mark();
  ASSERT_TRUE(self);
  EXPECT_NE(self->host, 0u);
  EXPECT_EQ(own_process_mark(), self);  // read afresh, the same
  EXPECT_FALSE(has_ended(*self, *self));
  EXPECT_TRUE(has_ended({self->host, self->pid, self->started + 1}, *self));
  EXPECT_FALSE(has_ended({self->host + 1, self->pid, self->started + 1}, *self));
  EXPECT_FALSE(has_ended({0, self->pid, self->started + 1}, *self));
  EXPECT_FALSE(has_ended(ProcessMark{}, *self));
}

}  // namespace
}  // namespace ondaria::fs
