#pragma once
// The bytes of one copied file. A source with holes, as its file system
// tells, gets a target with the same holes: only its data is copied, range by
// range, and the target is given the source's length at the end. Any other
// file is copied whole from start to end. Either way the system copies
// between the two files itself where it can, and the thread's own buffer does
// it otherwise.
#include <cstdint>
#include <string_view>

#include "ops/job.hpp"
#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria {

// Copies `in` to `out`, both new and at their start; `opened` is the
// source's stamp when it was opened, `text` what progress events say.
// `buffer` is the writing thread's own.
Status copy_file_data(Job& job, ChunkBuffer& buffer, fs::File& in, fs::File& out, const fs::SourceStamp& opened,
                      std::string_view text);

}  // namespace ondaria
