#pragma once
// A drive platform with no drives: every letter is free and nothing is mapped,
// for suites that run the bridge but never map a drive.
#include <optional>
#include <string>

#include "platform/drives.hpp"

namespace ondaria::testing_support {

class NoDrives : public DrivePlatform {
 public:
  std::string root_of(const std::string& letter) override { return letter + "\\"; }
  bool root_answers(const std::string&) override { return false; }
  Result<CapturedOutput> list_mappings() override { return CapturedOutput{}; }
  Result<CapturedOutput> map(const std::string&, const std::string&) override { return CapturedOutput{}; }
  Result<CapturedOutput> unmap(const std::string&) override { return CapturedOutput{}; }
  Result<std::optional<CapturedOutput>> open_root(const std::string&) override { return std::optional<CapturedOutput>{}; }
};

}  // namespace ondaria::testing_support
