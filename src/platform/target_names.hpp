#pragma once
// Names the target trees use on both systems: which names may stand below
// the destination, how a path below it reads, and the temporary names of one
// job. Used by target_tree_posix.cpp and target_tree_win32.cpp only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process_marks.hpp"
#include "platform/target_tree.hpp"

namespace ondaria::fs {

// One name: not empty, not "." or "..", no NUL and none of `separators`.
bool is_plain_name(const std::string& name, std::string_view separators);

// The parts (and `last`, when given) joined with `separator`.
std::string below_text_of(TargetParts parts, char separator, const std::string* last = nullptr);

// Random per job, so two jobs' temporary names never meet.
std::string job_token();

// ".ondaria-<host>-<pid>-<started>-<token>-<n>.tmp": hidden, recognisably
// ours, and naming the process that writes it, so a later job can tell a
// file left by a writer that has ended. An unknown writer is written as
// zeros, which nobody ever judges ended.
std::string temporary_name(const std::optional<ProcessMark>& writer, const std::string& token, std::uint64_t n);

// The writer a temporary name of ours carries; nothing for any other name
// (another program's, a name of an older form, a near miss).
std::optional<ProcessMark> temporary_name_writer(std::string_view name);

}  // namespace ondaria::fs
