// Fuzz target for the archive reading path: every input is measured and then
// extracted into a scratch folder, and nothing may appear outside the output
// folder. Crashes, sanitizer reports and aborts are findings.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "ipc/events.hpp"
#include "platform/fs.hpp"
#include "ops/extract_zip.hpp"
#include "zip/measure_zip.hpp"

namespace {

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

const std::string& scratch() {
  static const std::string path = [] {
    char templ[] = "/dev/shm/ondaria-zip-fuzz-XXXXXX";
    if (mkdtemp(templ) == nullptr) abort();
    return std::string(templ);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string archive = scratch() + "/in.zip";
  const std::string out = scratch() + "/out";
  {
    auto file = ondaria::fs::create_or_truncate(archive);
    if (!file || !file->write({reinterpret_cast<const std::byte*>(data), size}) || !file->close()) abort();
  }
  (void)ondaria::measure_zip(archive);
  ondaria::ProgressTotals totals;
  (void)ondaria::extract_zip(ondaria::AppHandle(), archive, out + "/in.zip", totals);

  // Only the archive and the output folder may exist beside each other, and
  // the output folder holds only the archive's own folder.
  const auto top = names_in(scratch());
  const auto inside = names_in(out);
  const bool escaped = top != std::set<std::string>{"in.zip", "out"} ||
                       !(inside.empty() || inside == std::set<std::string>{"in"});
  if (escaped) {
    std::fprintf(stderr, "entry written outside the output folder\n");
    abort();
  }
  if (!ondaria::fs::remove_tree(out)) abort();
  return 0;
}

#ifdef ONDARIA_FUZZ_FILE_MAIN
// Classic AFL instrumentation has no persistent-mode driver: each run takes
// one input file (afl-fuzz's @@) and returns.
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  (void)ondaria::fs::remove_tree(scratch());
  return 0;
}
#endif
