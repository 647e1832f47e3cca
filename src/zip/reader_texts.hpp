#pragma once
// What the ZIP reader's failures say to the user, in Spanish. libzip reports
// its failures as error codes, and our own Deflate decoding and checks report
// theirs with the same codes, so one table holds every text the reader has.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace ondaria {

// libzip's code for entry data of another length than declared, from its
// version 1.10 on; the libzip we build against has none, and our own check of
// the length uses this number all the same.
inline constexpr int kZipErrorDataLength = 33;

struct ReaderText {
  int code;
  std::string_view text;
};

// Every code libzip 1.7 defines, then kZipErrorDataLength, in order.
std::span<const ReaderText> reader_texts();

// The text for a code; a code the table lacks (a newer libzip's) gives one
// that says its number.
std::string reader_text(int code);

// A reader failure with no system error under it.
inline Error reader_failure(int code) { return plain_error(reader_text(code)); }

// "formato de compresión no admitido (bzip2)": the method by name where the
// format's note names it, else by number.
Error unsupported_method(std::uint16_t method);

// A failure of one entry names it first: "fotos/big.bin: " + the failure's
// text. A system error keeps its code.
Error about_entry(std::string_view entry, Error error);

// An entry whose general-purpose bit 11 says its name is UTF-8 when it is not.
inline constexpr std::string_view kNameNotUtf8 = "el nombre no es UTF-8 valido aunque la entrada lo declara";

// What an entry whose name cannot be read is called instead: its place in
// the directory, counted from 1 as the user counts.
std::string entry_by_place(std::uint64_t index);

}  // namespace ondaria
