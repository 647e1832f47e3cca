/*
 * Looks up the identity of a folder about to be deleted among those of the home and program
 * folders and their parents, and turns a match into a refusal with its text.
 */
#include "ops/deletion_refusal.hpp"

#include <algorithm>

#include "paths/long_path.hpp"
#include "platform/user_folders.hpp"

namespace ondaria {
namespace {

// A folder that is not given, or whose path or chain can't be had, yields an empty list, not an
// error.
std::vector<fs::FileIdentity> chain_of(const std::optional<std::string>& folder) {
  if (!folder) return {};
  auto absolute = absolute_path(*folder);
  if (!absolute) return {};
  auto chain = fs::identity_chain(to_long_path(*absolute));
  return chain ? std::move(*chain) : std::vector<fs::FileIdentity>{};
}

}  // namespace

ProtectedFolders ProtectedFolders::of_this_process(const std::optional<std::string>& home,
                                                   const std::optional<std::string>& program) {
  return ProtectedFolders{chain_of(home ? home : fs::home_folder()), chain_of(program ? program : fs::program_folder())};
}

std::optional<DeletionRefusal> deletion_refusal(std::span<const fs::FileIdentity> chain,
                                                const ProtectedFolders& kept) {
  // The size test goes first, so chain[1] is read only when it exists; an empty chain also counts
  // as a root.
  if (chain.size() <= 1 || chain[0].volume != chain[1].volume) return DeletionRefusal::root;
  // Only the source's own identity is looked up: with home /home/u, /home is refused but
  // /home/u/docs is not.
  if (std::ranges::find(kept.home_and_above, chain[0]) != kept.home_and_above.end()) return DeletionRefusal::home;
  if (std::ranges::find(kept.program_and_above, chain[0]) != kept.program_and_above.end())
    return DeletionRefusal::program;
  return std::nullopt;
}

std::string_view refusal_text(DeletionRefusal refusal) {
  switch (refusal) {
    case DeletionRefusal::root: return kRefusedRoot;
    case DeletionRefusal::home: return kRefusedHome;
    case DeletionRefusal::program: return kRefusedProgram;
  }
  return kRefusedRoot;
}

}  // namespace ondaria
