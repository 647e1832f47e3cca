// The reader's failures as the user reads them, one table for libzip's codes
// and our own decoding's; and the extended timestamp's rule.
#include <gtest/gtest.h>
#include <zip.h>

#include <set>
#include <string>
#include <vector>

#include "zip/entry_times.hpp"
#include "zip/reader_texts.hpp"

namespace ondaria {
namespace {

// The text is copied into a string before zip_error_fini, because the message may belong to the
// error object and be freed with it.
std::string libzips_own_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

TEST(ZipReaderTexts, EveryLibzipCodeHasItsOwnSpanishText) {
  // libzip 1.7's codes run from ZIP_ER_OK to ZIP_ER_CANCELLED; ours follows.
  std::vector<int> codes;
  // Comparing whole vectors demands the table's order too: a missing, repeated or misplaced row
  // fails here, before any text is looked at.
  for (const ReaderText& row : reader_texts()) codes.push_back(row.code);
  std::vector<int> expected;
  for (int code = ZIP_ER_OK; code <= ZIP_ER_CANCELLED; ++code) expected.push_back(code);
  expected.push_back(kZipErrorDataLength);
  ASSERT_EQ(codes, expected);

  std::set<std::string> seen;
  for (const int code : codes) {
    const std::string text = reader_text(code);
    EXPECT_FALSE(text.empty()) << code;
    // A row left with libzip's English wording would be caught here.
    EXPECT_NE(text, libzips_own_text(code)) << code;
    // The word "código" belongs to the fallback for unknown codes, as with 99 in the next test, so
    // finding it means the code missed its row.
    EXPECT_EQ(text.find("código"), std::string::npos) << code << ": " << text;
    // insert reports false when the text is already in the set, which is how two codes sharing one
    // message are found.
    EXPECT_TRUE(seen.insert(text).second) << code << " says what another code says: " << text;
  }
}

TEST(ZipReaderTexts, TheFailuresUsersMeetSayWhatHappened) {
  const std::pair<int, const char*> rows[] = {
      {ZIP_ER_NOZIP, "no es un archivo ZIP o está incompleto"},
      {ZIP_ER_INCONS, "el archivo ZIP está dañado (sus datos no concuerdan)"},
      {ZIP_ER_MULTIDISK, "es parte de un archivo ZIP dividido en varios volúmenes, que no se admite"},
      {ZIP_ER_EOF, "el archivo ZIP termina antes de tiempo"},
      {ZIP_ER_CRC, "los datos están dañados (CRC)"},
      {ZIP_ER_COMPRESSED_DATA, "los datos comprimidos están dañados"},
      {ZIP_ER_ZLIB, "los datos comprimidos están dañados (zlib)"},
      {kZipErrorDataLength, "los datos no tienen el tamaño declarado"},
      {ZIP_ER_ENCRNOTSUPP, "el archivo está cifrado"},
      {ZIP_ER_COMPNOTSUPP, "formato de compresión no admitido"},
      {ZIP_ER_MEMORY, "no hay memoria suficiente"},
      {ZIP_ER_READ, "no se pudo leer el archivo ZIP"},
      // A newer libzip's code this table does not know yet still reads as Spanish.
      {99, "error del lector ZIP (código 99)"},
  };
  // reader_failure must wrap the same text that reader_text gives, with a system code of 0, even
  // for ZIP_ER_READ and for the unknown code 99.
  for (const auto& [code, text] : rows) {
    EXPECT_EQ(reader_text(code), text) << code;
    EXPECT_EQ(reader_failure(code).text, text) << code;
    EXPECT_EQ(reader_failure(code).os_code, 0) << code;
  }
}

TEST(ZipReaderTexts, UnsupportedMethodsAreNamedOrNumbered) {
  // Each text is the general one for an unsupported method with the method added in brackets. A
  // method without a known name, such as 77, shows its number instead, so the user still has
  // something to report.
  const std::pair<std::uint16_t, const char*> rows[] = {
      {ZIP_CM_BZIP2, "formato de compresión no admitido (bzip2)"},
      {ZIP_CM_LZMA, "formato de compresión no admitido (LZMA)"},
      {ZIP_CM_DEFLATE64, "formato de compresión no admitido (Deflate64)"},
      {ZIP_CM_XZ, "formato de compresión no admitido (XZ)"},
      {93, "formato de compresión no admitido (Zstandard)"},
      {ZIP_CM_PPMD, "formato de compresión no admitido (PPMd)"},
      {77, "formato de compresión no admitido (método 77)"},
  };
  for (const auto& [method, text] : rows) EXPECT_EQ(unsupported_method(method).text, text) << method;
}

TEST(ZipReaderTexts, AnEntrysFailureNamesTheEntryAndKeepsASystemCode) {
  EXPECT_EQ(about_entry("fotos/big.bin", reader_failure(ZIP_ER_CRC)).text,
            "fotos/big.bin: los datos están dañados (CRC)");
  // The prefix changes the text alone: system code 5 must survive, so that callers can still tell
  // a system failure from the reader's.
  const Error system = about_entry("a.txt", Error{"Input/output error (os error 5)", 5});
  EXPECT_EQ(system.text, "a.txt: Input/output error (os error 5)");
  EXPECT_EQ(system.os_code, 5);
  // Places are counted from zero in the code and from one for the user.
  EXPECT_EQ(entry_by_place(0), "entrada n.º 1");
}

// The body is the field's content without its header: one byte of flags, then times of four bytes
// each. No seconds means that no modification time can be taken from it.
struct TimestampCase {
  const char* label;
  std::vector<unsigned char> body;
  std::optional<std::int64_t> seconds;
};

TEST(ZipReaderTexts, ExtendedTimestampGivesTheModificationTimeWhenItsFlagSaysSo) {
  // Bit 0 of the flags announces the modification time, which then comes first, in little-endian
  // order: 00 E1 F5 05 is 0x05F5E100, or 100000000. Further times after it are ignored, and flags
  // promising times that are absent do no harm. With flags 02 the four bytes are an access time
  // and must not be taken for the other. Four FF bytes give 4294967295 and not -1, and three bytes
  // of time are too few.
  const TimestampCase cases[] = {
      {"central_copy", {0x01, 0x00, 0xe1, 0xf5, 0x05}, 100000000},
      {"local_copy_with_access_time", {0x03, 0x00, 0xe1, 0xf5, 0x05, 0x01, 0x02, 0x03, 0x04}, 100000000},
      // The central copy keeps the local flags while holding the modification time alone.
      {"central_copy_of_three_times", {0x07, 0x01, 0x00, 0x00, 0x00}, 1},
      {"after_2038_read_unsigned", {0x01, 0xff, 0xff, 0xff, 0xff}, 4294967295},
      {"access_time_only", {0x02, 0x01, 0x02, 0x03, 0x04}, std::nullopt},
      {"too_short", {0x01, 0x00, 0xe1, 0xf5}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const TimestampCase& c : cases) {
    std::vector<std::byte> body;
    // std::byte has no implicit conversion from unsigned char, so the bytes are converted one by
    // one.
    for (unsigned char b : c.body) body.push_back(std::byte{b});
    EXPECT_EQ(extended_timestamp_mtime(body), c.seconds) << c.label;
  }
}

}  // namespace
}  // namespace ondaria
