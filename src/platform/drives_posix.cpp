#include "platform/drives_posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/fs.hpp"
#include "platform/process_posix.hpp"

namespace ondaria {
namespace {

// Sole owner of a descriptor. A moved-from object holds -1, which the destructor skips, and
// declaring the move constructor rules out copies that would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string default_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is ignored, since the folder would then depend on the working directory.
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/ondaria-drives";
  std::error_code ec;
  std::string temp = std::filesystem::temp_directory_path(ec).string();
  if (ec || temp.empty()) temp = "/tmp";
  if (temp.back() != '/') temp += '/';
  // The user id keeps users who share a temporary folder apart: "/tmp" and id 1000 give
  // "/tmp/ondaria-drives-1000".
  return temp + "ondaria-drives-" + std::to_string(::geteuid());
}

// "Z:" -> "Z"; anything else is not a letter this stand-in will name a file after.
std::optional<std::string> link_name(const std::string& letter) {
  if (letter.size() != 2 || letter[0] < 'A' || letter[0] > 'Z' || letter[1] != ':') return std::nullopt;
  return letter.substr(0, 1);
}

CapturedOutput refused(std::string text) { return CapturedOutput{"", std::move(text) + "\n", 1}; }

// The links decide which folder a letter shows, so the folder that holds them
// must be ours alone: a real folder (not a link), owned by us, closed to others.
// Nothing when it does not exist and may not be created.
Result<std::optional<Fd>> open_folder(const std::string& folder, bool create) {
  // EEXIST is the normal case after the first mapping; the checks below judge whatever is there.
  if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(last_os_error());
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT && !create) return std::optional<Fd>{};
    // A link or a plain file in the folder's place falls through to the refusal text below; other
    // errors keep the system's own text.
    if (errno != ELOOP && errno != ENOTDIR) return fail(last_os_error());
  }
  std::optional<Fd> opened;
  // Owned before the checks, so each failing return below closes it.
  if (fd >= 0) opened.emplace(fd);
  struct stat st{};
  // fstat looks at the folder already opened, whatever the path names by now. Mode 0700 passes;
  // 0755 leaves 055 under the mask and is refused.
  if (!opened || ::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return fail(plain_error("La carpeta de unidades " + folder + " no es una carpeta privada de este usuario."));
  return opened;
}

}  // namespace

SymlinkDrivePlatform::SymlinkDrivePlatform(std::string folder, std::string opener)
    : folder_(folder.empty() ? default_folder() : std::move(folder)), opener_(std::move(opener)) {}

// The trailing slash makes a lookup go through the link to the mapped folder. An invalid letter
// gives an empty root, which root_answers reports as false.
std::string SymlinkDrivePlatform::root_of(const std::string& letter) {
  auto name = link_name(letter);
  return name ? folder_ + "/" + *name + "/" : std::string{};
}

bool SymlinkDrivePlatform::root_answers(const std::string& root) {
  // A root inside a folder we cannot trust answers nothing.
  auto folder = open_folder(folder_, false);
  return folder && *folder && !root.empty() && fs::attributes(root).has_value();
}

Result<CapturedOutput> SymlinkDrivePlatform::list_mappings() {
  auto folder = open_folder(folder_, false);
  if (!folder) return fail(folder.error());
  CapturedOutput output;
  if (!*folder) return output;  // nothing mapped yet

  // One slot per letter, so the listing comes out in alphabetical order whatever order readdir
  // uses.
  std::array<std::optional<std::string>, 26> targets;
  // The directory stream takes over the descriptor it is given and closes it in closedir; the
  // duplicate leaves the original for readlinkat and for its owner to close.
  int listing_fd = ::dup((*folder)->get());
  DIR* dir = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
  if (!dir) {
    // Read before close, which may overwrite errno.
    auto error = last_os_error();
    if (listing_fd >= 0) ::close(listing_fd);
    return fail(error);
  }
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() != 1 || name[0] < 'A' || name[0] > 'Z') continue;
    char buffer[PATH_MAX + 1];
    ssize_t n = ::readlinkat((*folder)->get(), name.c_str(), buffer, PATH_MAX);
    if (n <= 0) continue;  // not a link: a stray file, not a mapping
    // readlinkat writes no terminating zero, so the length must come from n.
    std::string target(buffer, static_cast<std::size_t>(n));
    // A line break would let a folder name forge listing lines.
    if (target.find_first_of("\r\n") != std::string::npos) continue;
    targets[name[0] - 'A'] = std::move(target);
  }
  ::closedir(dir);

  for (int i = 0; i < 26; ++i) {
    if (!targets[i]) continue;
    char letter = static_cast<char>('A' + i);
    // Z linked to /srv/data is listed as "Z:\: => /srv/data".
    output.stdout_bytes += std::string{letter, ':', '\\', ':'} + " => " + *targets[i] + "\n";
  }
  return output;
}

Result<CapturedOutput> SymlinkDrivePlatform::map(const std::string& letter, const std::string& target) {
  auto name = link_name(letter);
  if (!name) return refused("Parametro no valido - " + letter);
  // A relative target would be resolved from the folder that holds the links, not from the
  // caller's directory.
  if (target.empty() || target.front() != '/') return refused("La carpeta debe ser una ruta absoluta: " + target);
  // list_mappings skips such targets, so the letter would be taken yet never listed.
  if (target.find_first_of("\r\n") != std::string::npos)
    return refused("El nombre de la carpeta no puede contener saltos de linea.");
  auto folder = open_folder(folder_, true);
  if (!folder) return fail(folder.error());

  // Creating the link is also the test for a free letter: symlinkat never replaces an existing
  // entry, so no separate check can go stale. The target itself need not exist.
  if (::symlinkat(target.c_str(), (*folder)->get(), name->c_str()) != 0) {
    if (errno == EEXIST) return refused("La unidad " + letter + " ya esta asignada.");
    return refused(last_os_error().text);
  }
  return CapturedOutput{};
}

Result<CapturedOutput> SymlinkDrivePlatform::unmap(const std::string& letter) {
  auto name = link_name(letter);
  if (!name) return refused("Parametro no valido - " + letter);
  auto folder = open_folder(folder_, false);
  if (!folder) return fail(folder.error());
  std::string not_mapped = "La unidad " + letter + " no esta asignada.";
  // No folder means that no letter was ever mapped in it, so the answer is the same as for a free
  // letter.
  if (!*folder) return refused(not_mapped);

  // Only a link is a mapping; whatever else sits there is not ours to delete.
  struct stat st{};
  if (::fstatat((*folder)->get(), name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
    return refused(not_mapped);
  if (::unlinkat((*folder)->get(), name->c_str(), 0) != 0) return refused(last_os_error().text);
  return CapturedOutput{};
}

Result<std::optional<CapturedOutput>> SymlinkDrivePlatform::open_root(const std::string& root) {
  auto ended = run_briefly(opener_, {root}, std::chrono::seconds(2));
  // xdg-open tries one helper after another and each may complain: its whole
  // standard error is a page of "not found" lines that say nothing to a user.
  if (ended && *ended && (*ended)->exit_code != 0)
    **ended = CapturedOutput{"", opener_failure_line(**ended), (*ended)->exit_code};
  return ended;
}

std::string opener_failure_line(const CapturedOutput& output) {
  struct Documented {
    std::uint32_t code;
    const char* text;
  };
  // xdg-open's documented exit codes.
  static constexpr Documented kDocumented[] = {
      {1, "el programa para abrir carpetas no entendió la orden (código 1)"},
      {2, "la carpeta no existe o no se puede leer (código 2)"},
      {3, "no hay ningún programa para abrir carpetas (código 3)"},
      {4, "el programa para abrir carpetas falló (código 4)"},
  };
  for (const auto& d : kDocumented)
    if (d.code == output.exit_code) return d.text;
  constexpr std::string_view kBlank = " \t\r\f\v";
  for (const std::string* said : {&output.stderr_bytes, &output.stdout_bytes}) {
    std::string_view rest = *said;
    while (!rest.empty()) {
      const std::size_t newline = rest.find_last_of('\n');
      std::string_view line = newline == std::string_view::npos ? rest : rest.substr(newline + 1);
      if (const std::size_t first = line.find_first_not_of(kBlank); first != std::string_view::npos)
        return std::string(line.substr(first, line.find_last_not_of(kBlank) - first + 1));
      rest = rest.substr(0, newline == std::string_view::npos ? 0 : newline);
    }
  }
  return {};
}

DrivePlatform& native_drive_platform() {
  // Built on the first call; later changes to the environment do not move its folder.
  static SymlinkDrivePlatform platform;
  return platform;
}

}  // namespace ondaria
