#include "support/extract_alone.hpp"

#include "ops/extract_zip.hpp"
#include "ops/source_removals.hpp"
#include "paths/long_path.hpp"
#include "platform/fs.hpp"
#include "platform/source_tree.hpp"
#include "platform/target_tree.hpp"

namespace ondaria::testing_support {

Status extract_alone(const AppHandle& app, const std::string& archive, const std::string& target,
                     ProgressTotals& totals) {
  const std::string root = parent_path(target);
  if (auto made = fs::create_folders(to_long_path(root)); !made) return made;
  auto tree = fs::TargetTree::open(to_long_path(root));
  if (!tree) return fail(tree.error());
  SourceRemovals removals(*tree);
  Job job{app, OperationKind::extract, totals, *tree, removals};
  auto source = fs::SourceTree::open(to_long_path(archive));
  if (!source) return fail(source.error());
  job.source = std::make_shared<fs::SourceTree>(std::move(*source));
  return extract_zip(job, archive, job.source->root_file(), {display_name(target)});
}

}  // namespace ondaria::testing_support
