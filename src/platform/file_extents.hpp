#pragma once
// Holes in files: where a source keeps its data, and a target that keeps the
// holes a copy leaves by writing past them. The rules behind the system's
// answers are in file_ranges.hpp. Implemented by file_extents_posix.cpp /
// file_extents_win32.cpp.
#include <cstdint>
#include <optional>

#include "platform/error.hpp"
#include "platform/file_ranges.hpp"
#include "platform/fs.hpp"
#include "platform/target_tree.hpp"

namespace ondaria::fs {

// Whether the open file may have holes worth walking around (POSIX: fewer
// bytes on disk than its length; Windows: a sparse file). One query.
Result<bool> may_have_holes(File& file);
// The same for a file stamped as it was opened (POSIX answers from the
// stamp, without a query of its own).
Result<bool> may_have_holes(File& file, const SourceStamp& opened);

// The first range of data at or after `from`; nothing when only a hole
// follows to the end. Where the file system cannot tell, all of the rest is
// data. Moves the file's position.
Result<std::optional<ByteRange>> next_data(File& file, std::uint64_t from);

// Makes a new, still empty target keep the holes left by writing past them
// (Windows: the sparse attribute, where the volume has it; POSIX file systems
// that can keep holes always do).
Status keep_holes(File& target);

// Sets the file's length; a file made longer ends in a hole.
Status set_length(File& file, std::uint64_t length);

}  // namespace ondaria::fs
