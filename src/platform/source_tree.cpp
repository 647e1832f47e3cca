#include "platform/source_tree.hpp"

namespace ondaria::fs {

namespace {
constexpr std::string_view kSourceChanged = "el origen cambio durante la operacion";
}

Error source_changed() { return error_of_kind(ErrorKind::source_changed, std::string(kSourceChanged)); }

Error source_changed_at(std::string_view shown) {
  return error_of_kind(ErrorKind::source_changed, std::string(kSourceChanged) + ": " + std::string(shown));
}

bool is_source_changed(const Error& error) { return error.kind == ErrorKind::source_changed; }

SourceNode::~SourceNode() {
  // Each parent held by nothing else is let go here, in a loop: a chain of
  // many thousand folders would otherwise end in as many nested destructors.
  std::shared_ptr<const SourceNode> above = std::move(parent);
  while (above && above.use_count() == 1) above = std::move(above->parent);
}

SourceFolder SourceTree::folder_in(const SourceFolder& folder, const SourceEntry& entry) {
  auto node = std::make_shared<SourceNode>();
  node->parent = folder.node_;
  node->name = entry.name;
  node->identity = entry.identity;
  return SourceFolder(std::move(node));
}

SourceFile SourceTree::file_in(const SourceFolder& folder, const SourceEntry& entry) {
  return SourceFile(folder, entry.name, entry.identity);
}

}  // namespace ondaria::fs
