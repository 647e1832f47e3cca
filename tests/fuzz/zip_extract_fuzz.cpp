// Fuzz target for the archive reading path: every input is measured and then
// extracted into a scratch folder. The folder sits a few levels deep in a tree
// the target watches, so an entry that climbs out of the output folder lands
// where it is seen; the working folder (tests/fuzz/run.sh starts the target in
// an empty one) must not change either, so a name resolved against it is
// caught. Crashes, sanitizer reports and aborts are findings.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "ipc/events.hpp"
#include "platform/fs.hpp"
#include "support/extract_alone.hpp"
#include "zip/measure_zip.hpp"

namespace {

using Names = std::set<std::string>;

Names names_in(const std::string& folder) {
  Names names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

// root/1/2/3/box holds the archive and the output folder. The working folder
// is only watched: moving the process out of it would break the relative
// corpus paths libFuzzer reads between runs.
struct Scratch {
  std::string root;
  std::string box;
  Names in_working_folder;
};

const Scratch& scratch() {
  static const Scratch s = [] {
    // The runner names a folder of its own to clean up after runs it cuts off.
    const char* parent = getenv("ONDARIA_FUZZ_SCRATCH");
    std::string templ = std::string(parent ? parent : "/dev/shm") + "/ondaria-fuzz-zip-XXXXXX";
    if ((parent && !ondaria::fs::create_folders(parent)) || mkdtemp(templ.data()) == nullptr) abort();
    Scratch made{templ, templ + "/1/2/3/box", names_in(".")};
    if (!ondaria::fs::create_folders(made.box)) abort();
    return made;
  }();
  return s;
}

void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Scratch& s = scratch();
  const std::string archive = s.box + "/in.zip";
  const std::string out = s.box + "/out";
  {
    std::ofstream file(archive, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file.flush()) abort();
  }
  (void)ondaria::measure_zip(archive, ondaria::OemCodePage::cp437);
  ondaria::ProgressTotals totals;
  (void)ondaria::testing_support::extract_alone(ondaria::AppHandle(), archive, out + "/in.zip", totals);

  // Every level keeps exactly what the target put there; the output folder
  // holds at most the archive's own folder.
  if (names_in(s.root) != Names{"1"} || names_in(s.root + "/1") != Names{"2"} ||
      names_in(s.root + "/1/2") != Names{"3"} || names_in(s.root + "/1/2/3") != Names{"box"} ||
      names_in(".") != s.in_working_folder)
    fail("entry written outside the scratch folder");
  const auto beside = names_in(s.box);
  const auto inside = names_in(out);
  if (beside != Names{"in.zip", "out"} || !(inside.empty() || inside == Names{"in"}))
    fail("entry written outside the output folder");
  std::error_code removed;
  std::filesystem::remove_all(out, removed);
  if (removed) abort();
  return 0;
}
