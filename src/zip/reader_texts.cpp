/*
 * Builds the Spanish messages for reader failures from two constant tables, one from error codes
 * to texts and one from compression method numbers to names. Both are searched row by row, and a
 * number without a row is shown in the message itself. unsupported_method adds the method to the
 * text reader_text gives for ZIP_ER_COMPNOTSUPP, and about_entry puts an entry's name before a
 * finished error. Nothing here changes after the build, so calls need no order and no lock.
 */
#include "zip/reader_texts.hpp"

#include <zip.h>

#include <algorithm>
#include <array>

namespace ondaria {
namespace {

// Codes that cannot come up while an archive is only read have their text
// all the same: the table answers for every code, not only the likely ones.
constexpr std::array<ReaderText, 34> kTexts{{
    {ZIP_ER_OK, "no hubo ningún error"},
    {ZIP_ER_MULTIDISK, "es parte de un archivo ZIP dividido en varios volúmenes, que no se admite"},
    {ZIP_ER_RENAME, "no se pudo renombrar un archivo temporal"},
    {ZIP_ER_CLOSE, "no se pudo cerrar el archivo ZIP"},
    {ZIP_ER_SEEK, "no se pudo ir a una posición del archivo ZIP"},
    {ZIP_ER_READ, "no se pudo leer el archivo ZIP"},
    {ZIP_ER_WRITE, "no se pudo escribir en el archivo ZIP"},
    {ZIP_ER_CRC, "los datos están dañados (CRC)"},
    {ZIP_ER_ZIPCLOSED, "el archivo ZIP que la contiene ya se cerró"},
    {ZIP_ER_NOENT, "no existe esa entrada en el archivo ZIP"},
    {ZIP_ER_EXISTS, "ya existe"},
    {ZIP_ER_OPEN, "no se pudo abrir el archivo ZIP"},
    {ZIP_ER_TMPOPEN, "no se pudo crear un archivo temporal"},
    {ZIP_ER_ZLIB, "los datos comprimidos están dañados (zlib)"},
    {ZIP_ER_MEMORY, "no hay memoria suficiente"},
    {ZIP_ER_CHANGED, "la entrada ha cambiado"},
    {ZIP_ER_COMPNOTSUPP, "formato de compresión no admitido"},
    {ZIP_ER_EOF, "el archivo ZIP termina antes de tiempo"},
    {ZIP_ER_INVAL, "argumento no válido"},
    {ZIP_ER_NOZIP, "no es un archivo ZIP o está incompleto"},
    {ZIP_ER_INTERNAL, "error interno del lector ZIP"},
    {ZIP_ER_INCONS, "el archivo ZIP está dañado (sus datos no concuerdan)"},
    {ZIP_ER_REMOVE, "no se pudo eliminar un archivo"},
    {ZIP_ER_DELETED, "la entrada ha sido eliminada"},
    {ZIP_ER_ENCRNOTSUPP, "el archivo está cifrado"},
    {ZIP_ER_RDONLY, "el archivo ZIP es de solo lectura"},
    {ZIP_ER_NOPASSWD, "el archivo está cifrado y no se dio contraseña"},
    {ZIP_ER_WRONGPASSWD, "la contraseña no es correcta"},
    {ZIP_ER_OPNOTSUPP, "operación no admitida por el lector ZIP"},
    {ZIP_ER_INUSE, "el recurso sigue en uso"},
    {ZIP_ER_TELL, "no se pudo saber la posición en el archivo ZIP"},
    {ZIP_ER_COMPRESSED_DATA, "los datos comprimidos están dañados"},
    {ZIP_ER_CANCELLED, "operación cancelada"},
    {kZipErrorDataLength, "los datos no tienen el tamaño declarado"},
}};

#ifdef ZIP_ER_DATA_LENGTH
// Built only against a libzip that defines this macro: if its number differed from ours, the
// length check's failures would carry another code, so the build stops instead.
static_assert(ZIP_ER_DATA_LENGTH == kZipErrorDataLength);
#endif

// One row for each method number, so a name may repeat: 2 to 5 are all Reduce, and 20 and 93 both
// Zstandard.
struct MethodName {
  std::uint16_t method;
  std::string_view name;
};

// The compression methods the format's note names, besides the two we read.
constexpr std::array<MethodName, 20> kMethodNames{{
    {1, "Shrink"},      {2, "Reduce"},     {3, "Reduce"},      {4, "Reduce"},
    {5, "Reduce"},      {6, "Implode"},    {9, "Deflate64"},   {10, "PKWARE DCL Implode"},
    {12, "bzip2"},      {14, "LZMA"},      {16, "IBM z/OS CMPSC"}, {18, "IBM TERSE"},
    {19, "IBM LZ77 z"}, {20, "Zstandard"}, {93, "Zstandard"},  {94, "MP3"},
    {95, "XZ"},         {96, "JPEG"},      {97, "WavPack"},    {98, "PPMd"},
}};

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const ReaderText> reader_texts() { return kTexts; }

std::string reader_text(int code) {
  // Rows are matched by their code, not by their position in the table.
  const auto* row = std::find_if(kTexts.begin(), kTexts.end(), [code](const ReaderText& r) { return r.code == code; });
  // Code 99 has no row and gives "error del lector ZIP (código 99)".
  if (row == kTexts.end()) return "error del lector ZIP (código " + std::to_string(code) + ")";
  return std::string(row->text);
}

Error unsupported_method(std::uint16_t method) {
  const auto* row = std::find_if(kMethodNames.begin(), kMethodNames.end(),
                                 [method](const MethodName& m) { return m.method == method; });
  // Method 12 ends the message with "(bzip2)"; method 7, which has no row, ends it with "(método
  // 7)".
  const std::string name = row != kMethodNames.end() ? std::string(row->name) : "método " + std::to_string(method);
  return plain_error(reader_text(ZIP_ER_COMPNOTSUPP) + " (" + name + ")");
}

// Changes its own copy of the error, and only the text. Each call adds another prefix, so an error
// already named should not pass through again.
Error about_entry(std::string_view entry, Error error) {
  error.text = std::string(entry) + ": " + error.text;
  return error;
}

std::string entry_by_place(std::uint64_t index) { return "entrada n.º " + std::to_string(index + 1); }

}  // namespace ondaria
