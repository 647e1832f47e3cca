// What a killed job left, on Windows: its temporary files go when a later job
// writes into their folder, and nothing else ever does. The writers named
// here are real processes: one that has ended, one held alive (suspended),
// and this one.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/process_marks.hpp"
#include "platform/target_names.hpp"
#include "platform/target_tree.hpp"
#include "platform/utf16_win32.hpp"
#include "support/long_files_win32.hpp"
#include "support/long_temp_win32.hpp"
#include "support/new_file.hpp"

namespace ondaria::fs {
namespace {

using testing_support::LongTemp;
using testing_support::names_in;
using Lines = std::vector<std::string>;

void put(const std::string& long_path, const std::string& content) {
  auto file = testing_support::create_or_truncate(long_path);
  ASSERT_TRUE(file) << long_path << ": " << file.error().text;
  ASSERT_TRUE(file->write(std::as_bytes(std::span(content.data(), content.size()))));
}

// A real child process (cmd), its mark read from its handle; `suspended`
// keeps it alive until end().
class Child {
 public:
  explicit Child(bool suspended) {
    std::wstring line = L"cmd.exe /c exit 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | (suspended ? CREATE_SUSPENDED : 0), nullptr, nullptr, &startup, &info_))
      return;
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(info_.hProcess, &created, &exited, &kernel, &user)) return;
    started_ = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    if (!suspended) end();
  }
  ~Child() { end(); }

  bool ok() const { return started_ != 0; }
  ProcessMark mark(const ProcessMark& self) const { return {self.host, pid_or(info_.dwProcessId), started_}; }
  // Ended and no longer held by us: its id names no process any more.
  void end() {
    if (!info_.hProcess) return;
    TerminateProcess(info_.hProcess, 0);
    WaitForSingleObject(info_.hProcess, INFINITE);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
    info_.hProcess = nullptr;
  }

 private:
  static std::uint64_t pid_or(DWORD pid) { return pid; }
  PROCESS_INFORMATION info_{};
  std::uint64_t started_ = 0;
};

Status write_into(const std::string& root, const std::string& name) {
  auto tree = TargetTree::open(root);
  if (!tree) return fail(tree.error());
  auto pending = tree->begin_file(std::vector<std::string>{"F"}, name);
  if (!pending) return fail(pending.error());
  return pending->commit(std::nullopt, false);
}

TEST(TargetTreeLeftoversWin32, AnEndedWritersTemporaryFileGoesWhenALaterJobWritesThere) {
  LongTemp t;
  ASSERT_TRUE(create_folders(t / "dest\\F"));
  ASSERT_TRUE(create_folders(t / "dest\\G"));
  auto self = own_process_mark();
  ASSERT_TRUE(self);
  Child ended(false);
  Child held(true);
  ASSERT_TRUE(ended.ok() && held.ok());
  EXPECT_TRUE(has_ended(ended.mark(*self), *self));
  EXPECT_FALSE(has_ended(held.mark(*self), *self));

  const std::string token = "0123456789abcdef";
  const std::string left = temporary_name(ended.mark(*self), token, 0);
  const std::string held_left = temporary_name(held.mark(*self), token, 0);
  put(t / ("dest\\F\\" + left), "half");
  put(t / ("dest\\F\\" + held_left), "half");
  // Entries bearing the ended writer's name that are not files stay, and so
  // does anything of another form, or in a folder not written into.
  ASSERT_TRUE(create_folders(t / ("dest\\F\\" + temporary_name(ended.mark(*self), token, 1))));
  put(t / "dest\\F\\.ondaria-0123456789abcdef-3.tmp", "older form");
  put(t / ("dest\\G\\" + temporary_name(ended.mark(*self), token, 2)), "not written here");
  // This process writes too, and is alive.
  auto own_tree = TargetTree::open(t / "dest");
  ASSERT_TRUE(own_tree);
  auto own = own_tree->begin_file(std::vector<std::string>{"F"}, "propio.txt");
  ASSERT_TRUE(own) << own.error().text;
  const Lines before = names_in(t / "dest\\F");

  ASSERT_TRUE(write_into(t / "dest", "nuevo.txt"));
  Lines expected = before;
  std::erase(expected, left);
  expected.push_back("nuevo.txt");
  std::ranges::sort(expected);
  EXPECT_EQ(names_in(t / "dest\\F"), expected);
  EXPECT_EQ(names_in(t / "dest\\G"), Lines{temporary_name(ended.mark(*self), token, 2)});

  // Once the held writer has ended too, the next job takes its file away.
  held.end();
  ASSERT_TRUE(write_into(t / "dest", "otro.txt"));
  const Lines after = names_in(t / "dest\\F");
  EXPECT_EQ(std::ranges::count(after, held_left), 0);
  EXPECT_EQ(std::ranges::count_if(after, [&](const std::string& name) {
              auto writer = temporary_name_writer(name);
              return writer && *writer == *self;
            }),
            1);
  own->abandon();
}

}  // namespace
}  // namespace ondaria::fs
