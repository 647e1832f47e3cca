#pragma once
// Whether a file just written holds what it was meant to, checked before it
// takes its real name: the file is flushed and read back from storage
// (read_back.hpp), and what comes back is compared with the source. The bar
// counts the reading back under "Verificando: {name}".
#include <cstdint>
#include <string>
#include <string_view>

#include "ops/job.hpp"
#include "platform/error.hpp"
#include "platform/fs.hpp"

namespace ondaria {

inline constexpr std::string_view kVerifyingText = "Verificando: ";
inline constexpr std::string_view kVerifyMismatch = "la verificacion no coincide: ";

// The failure of a file that reads back otherwise, naming it as `shown`.
Error mismatch(const std::string& shown);
Error no_memory_to_verify();

// A copy: the XXH3-128 of `written` read back and of `source` read again
// from its start must be equal. `shown` names the file in the mismatch.
Status verify_copy(Job& job, ChunkBuffer& buffer, fs::File& source, fs::File& written, std::string_view name,
                   const std::string& shown);

// An archive entry: `written` read back must have the CRC-32 the archive
// records for it.
Status verify_entry(Job& job, ChunkBuffer& buffer, fs::File& written, std::uint32_t crc, std::string_view name,
                    const std::string& shown);

}  // namespace ondaria
