#pragma once
// The folders a deletion refuses as a source, nothing removed: a file-system
// or drive root, the user's home folder and any folder above it, and the
// folder the program runs from and any folder above it (removing either
// would remove the other). Decided by file identity, so other spellings,
// links and mapped drives are caught.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.hpp"

namespace ondaria {

inline constexpr std::string_view kRefusedRoot = "no se elimina la raiz de una unidad o de un sistema de archivos";
inline constexpr std::string_view kRefusedHome =
    "no se elimina la carpeta personal del usuario ni una carpeta que la contiene";
inline constexpr std::string_view kRefusedProgram =
    "no se elimina la carpeta del programa ni una carpeta que la contiene";

enum class DeletionRefusal { root, home, program };

// The folders to keep, each with every folder above it (fs::identity_chain).
struct ProtectedFolders {
  std::vector<fs::FileIdentity> home_and_above;
  std::vector<fs::FileIdentity> program_and_above;

  // This user's and this program's, as the system says them; `home` and
  // `program` stand in for them when given (tests never name real ones).
  static ProtectedFolders of_this_process(const std::optional<std::string>& home = std::nullopt,
                                          const std::optional<std::string>& program = std::nullopt);
};

// Why a source folder must not be deleted, none when it may. `chain` is the
// folder's identity and every folder's above it, itself first. A folder is
// a root when nothing is above it or it lies on another volume than its
// parent (a mount point, a mounted volume).
std::optional<DeletionRefusal> deletion_refusal(std::span<const fs::FileIdentity> chain,
                                                const ProtectedFolders& kept);

std::string_view refusal_text(DeletionRefusal refusal);

}  // namespace ondaria
