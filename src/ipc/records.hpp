#pragma once
// The records that cross between the page and the back end, and their JSON
// form: compact, keys in the order declared here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ondaria {

using Json = nlohmann::ordered_json;

// What a job does with a file already at its target: replace it, leave it
// (and, under move, its source) where it is, or leave it only when it has
// its source's size and modification time and replace it otherwise.
enum class OnExisting { replace, skip, changed };

struct OperationRequest {
  std::string operation;
  std::vector<std::string> sources;
  std::string destination;
  OnExisting on_existing = OnExisting::replace;  // read only by key: absent means replace
  bool verify = false;  // read only by key: each file written is read back and compared before it takes its name
};

// What find_conflicts answers: how many files a job would write onto entries
// already in the destination, and a few of them. Counting stops past
// kConflictCountLimit: `count` is then that limit and `capped` true.
inline constexpr std::uint64_t kConflictCountLimit = 100'000;
inline constexpr std::size_t kConflictExamples = 5;

struct ConflictReport {
  std::uint64_t count = 0;
  std::vector<std::string> examples;  // paths below the destination, as the user reads them
  bool capped = false;                // more than `limit`
  std::uint64_t limit = kConflictCountLimit;  // not sent: the page is told in count_text
  std::uint64_t folders = 0;  // of `count`, folders standing where a file would go
};
// The count as the question shows it: "12", "12.345", "más de 100.000".
std::string conflict_count_text(const ConflictReport& v);

struct VirtualDriveRequest {
  std::string letter;
  std::string target;
};

struct AboutInfo {
  std::string name;
  std::string version;
  std::string copyright;
  std::string license;
  std::string website;
};

struct DriveMapping {
  std::string letter;
  std::string target;
  friend bool operator==(const DriveMapping&, const DriveMapping&) = default;
};

struct VirtualDriveStatus {
  std::vector<std::string> available_letters;
  std::vector<DriveMapping> mappings;
};

struct ProgressPayload {
  double percent = 0;
  std::string text;
  std::uint64_t processed_bytes = 0;  // the counts behind percent, for speed and time left
  std::uint64_t total_bytes = 0;
  std::uint64_t files_done = 0;  // files written so far, so the page need not count log lines
  std::uint64_t total_files = 0;  // files the job will write, as the size pass counted them; 0 before it
  std::uint64_t kept_bytes = 0;   // of processed_bytes, files kept as they were: no time went into them
  std::uint64_t kept_files = 0;   // files kept as they were (not in files_done)
};

// What a log line reports, so the page and the job record read a value
// instead of matching the line's words.
enum class LogKind {
  info,          // a step of the job ("Calculando tamano total...")
  item,          // one file written
  error,         // one source or entry failed; the job goes on
  fatal,         // the job could not go on
  stopped,       // stopped on request
  summary,       // the closing count
  skipped,       // an existing file kept as the request asked
  link,          // a link left out of a walk
  special,       // a FIFO, socket or device left out of a walk
  unsafe_entry,  // an archive entry refused for its name
  not_zip,       // under extract, a file that is no archive, about to be copied
};
std::string_view log_kind_name(LogKind kind);

struct LogPayload {
  std::string message;
  LogKind kind = LogKind::info;
};

// One path a scan found too long, with its length as Windows counts it.
struct LongPath {
  std::uint64_t length = 0;
  std::string path;
  friend bool operator==(const LongPath&, const LongPath&) = default;
};

// What a scan found: how many paths are too long for Windows, the length of
// the longest path met, and the folder whose drive letter brings the most
// of them within the limit (none when nothing is too long) with how many;
// then the longest of those paths, longest first, for the page to show.
inline constexpr std::size_t kLongestPathsShown = 5;
struct ScanSummary {
  std::uint64_t count = 0;
  std::uint64_t longest = 0;
  std::optional<std::string> suggested;
  std::uint64_t covered = 0;
  std::vector<LongPath> longest_paths;
};

struct FinishedPayload {
  bool success = false;
  std::uint64_t files = 0;  // files written (copied, moved or unpacked); under delete, removed
  std::uint64_t bytes = 0;  // bytes written; under delete, freed
  std::uint64_t verified = 0;  // files read back and found as their sources
  std::vector<std::string> failed;  // the request's sources that failed, as received, in order
  std::optional<ScanSummary> scan;  // a scan's result; sent by scans only
};

// What measure_sources answers: what the sources hold, nothing followed.
struct SourceCounts {
  std::uint64_t files = 0;
  std::uint64_t folders = 0;
  std::uint64_t bytes = 0;
  std::uint64_t links = 0;
  std::uint64_t special = 0;
};

// Compact JSON text; bytes that are not UTF-8 (a Linux file name may hold any)
// become U+FFFD instead of failing.
std::string to_compact_text(const Json& value);

Json to_json(const AboutInfo& v);
Json to_json(const DriveMapping& v);
Json to_json(const VirtualDriveStatus& v);
Json to_json(const ProgressPayload& v);
Json to_json(const LogPayload& v);
Json to_json(const ScanSummary& v);
Json to_json(const FinishedPayload& v);
Json to_json(const SourceCounts& v);
Json to_json(const ConflictReport& v);

}  // namespace ondaria
