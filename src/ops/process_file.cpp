#include "ops/operation_steps.hpp"
#include "platform/fs.hpp"
#include "zip/extract_zip.hpp"

namespace ondaria {

Status process_file(const AppHandle& app, const std::string& source, const std::string& target, OperationKind kind,
                    ProgressTotals& totals) {
  if (kind == OperationKind::extract && is_zip_name(source)) return extract_zip(app, source, target, kind, totals);
  return copy_file(app, source, target, kind, totals);
}

Status remove_folder_tree(const std::string& long_path) { return fs::remove_tree(long_path); }

}  // namespace ondaria
