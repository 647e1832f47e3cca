// What a killed job left: its temporary files go when a later job writes
// into their folder, and nothing else ever does. The writers here are real
// processes, killed as a job would be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/target_names.hpp"
#include "platform/target_tree.hpp"
#include "support/folder_names_posix.hpp"
#include "support/pending_write.hpp"
#include "support/temp_dir.hpp"

namespace ondaria::fs {
namespace {

using testing_support::names_in;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_all;
using testing_support::write_text;
using Lines = std::vector<std::string>;
namespace stdfs = std::filesystem;

// A child process that begins `name` in `folder` below `root` and is then
// held, half way through, until it is killed.
class Writer {
 public:
  Writer(const std::string& root, const std::string& folder, bool unnamed) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      auto tree = TargetTree::open(root, unnamed);
      if (!tree) ::_exit(1);
      auto pending = tree->begin_file(std::vector<std::string>{folder}, "a_medias.txt");
      if (!pending || !write_all(*pending, "half")) ::_exit(1);
      const char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    started_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~Writer() { kill(); }

  bool started() const { return started_; }
  pid_t pid() const { return pid_; }
  // Ended at once and reaped: its process id names no process any more.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool started_ = false;
};

// The temporary names in `folder` written by process `pid`.
Lines temporaries_of(const std::string& folder, pid_t pid) {
  Lines found;
  for (const auto& name : names_in(folder)) {
    auto writer = temporary_name_writer(name);
    if (writer && writer->pid == static_cast<std::uint64_t>(pid)) found.push_back(name);
  }
  return found;
}

TEST(TargetTreeLeftovers, AKilledWritersTemporaryFileGoesWhenALaterJobWritesThere) {
  TempDir t;
  stdfs::create_directories(t / "dest/F");
  stdfs::create_directories(t / "dest/G");
  write_text(t / "outside/victim.txt", "precious");
  Writer killed(t / "dest", "F", false);
  Writer alive(t / "dest", "F", false);
  ASSERT_TRUE(killed.started() && alive.started());
  const pid_t killed_pid = killed.pid();
  const pid_t alive_pid = alive.pid();
  ASSERT_EQ(temporaries_of(t / "dest/F", killed_pid).size(), 1u);
  ASSERT_EQ(temporaries_of(t / "dest/F", alive_pid).size(), 1u);
  const std::string left = temporaries_of(t / "dest/F", killed_pid).front();

  // This process writes too, and is alive.
  auto own_tree = TargetTree::open(t / "dest", false);
  ASSERT_TRUE(own_tree);
  auto own = own_tree->begin_file(std::vector<std::string>{"F"}, "propio.txt");
  ASSERT_TRUE(own);
  killed.kill();

  // Entries bearing the killed writer's name that are not files of ours
  // stay, and so does anything of another form, or in a folder not written.
  auto writer = temporary_name_writer(left);
  ASSERT_TRUE(writer);
  const auto named = [&](std::uint64_t n) { return temporary_name(*writer, "0123456789abcdef", n); };
  stdfs::create_symlink(t / "outside/victim.txt", t / ("dest/F/" + named(100)));
  stdfs::create_directories(t / ("dest/F/" + named(101)));
  ASSERT_EQ(::mkfifo((t / ("dest/F/" + named(102))).c_str(), 0600), 0);
  write_text(t / "dest/F/.ondaria-0123456789abcdef-3.tmp", "older form");
  write_text(t / "dest/F/.ondaria-ajeno.tmp", "someone else's");
  write_text(t / ("dest/G/" + named(103)), "left in a folder not written");
  const Lines before = names_in(t / "dest/F");

  {  // A later job writes into F.
    auto later = TargetTree::open(t / "dest");
    ASSERT_TRUE(later);
    auto pending = later->begin_file(std::vector<std::string>{"F"}, "nuevo.txt");
    ASSERT_TRUE(pending) << pending.error().text;
    ASSERT_TRUE(write_all(*pending, "new"));
    ASSERT_TRUE(pending->commit(std::nullopt, false));
  }
  Lines expected = before;
  std::erase(expected, left);
  expected.push_back("nuevo.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(t / "dest/F"), expected);
  EXPECT_EQ(read_text(t / "outside/victim.txt"), "precious");
  EXPECT_TRUE(stdfs::exists(t / ("dest/G/" + named(103))));

  // Once the other writer is killed too, the next job takes its file away;
  // this process's own stays while it lives.
  alive.kill();
  {
    auto later = TargetTree::open(t / "dest");
    ASSERT_TRUE(later);
    auto pending = later->begin_file(std::vector<std::string>{"F"}, "otro.txt");
    ASSERT_TRUE(pending);
    ASSERT_TRUE(pending->commit(std::nullopt, false));
  }
  EXPECT_TRUE(temporaries_of(t / "dest/F", alive_pid).empty());
  auto self = own_process_mark();
  ASSERT_TRUE(self);
  EXPECT_EQ(temporaries_of(t / "dest/F", static_cast<pid_t>(self->pid)).size(), 1u);
  own->abandon();
  EXPECT_TRUE(temporaries_of(t / "dest/F", static_cast<pid_t>(self->pid)).empty());
}

// A file begun with no name leaves nothing when its writer is killed.
TEST(TargetTreeLeftovers, AKilledWriterOfAnUnnamedFileLeavesNothing) {
  TempDir t;
  stdfs::create_directories(t / "dest/F");
  const int probe = ::open((t / "dest/F").c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system makes no unnamed files";
  ::close(probe);
  Writer killed(t / "dest", "F", true);
  ASSERT_TRUE(killed.started());
  killed.kill();
  EXPECT_EQ(names_in(t / "dest/F"), Lines{});
}

}  // namespace
}  // namespace ondaria::fs
