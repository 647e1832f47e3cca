/*
 * Gives each test a randomly named folder of its own and small helpers to fill and read files.
 * Trouble is reported as a test failure through ADD_FAILURE, which lets the test carry on.
 */
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/remove_tree.hpp"

namespace ondaria::testing_support {

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = base / ("ondaria-test-" + std::to_string(rd()));
    std::error_code ec;
    // create_directory returns false for a folder that already exists, so another test's folder is
    // never taken over; the loop then draws a new number.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate.string();
      return;
    }
  }
  // `path_` stays empty here, which tells the destructor there is nothing to remove.
  ADD_FAILURE() << "cannot create a temporary folder";
}

TempDir::~TempDir() {
  // Trees too deep for whole-path calls are removed too.
  if (!path_.empty()) {
    auto removed = remove_tree(path_);
    if (!removed) ADD_FAILURE() << "cannot remove " << path_ << ": " << removed.error().text;
  }
}

std::string TempDir::operator/(const std::string& relative) const { return path_ + "/" + relative; }

void write_text(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Binary mode keeps "\n" from becoming "\r\n" on Windows; read_text opens files the same way.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream s;
  // An empty file sets failbit on `s`, yet str() still gives the empty string.
  s << in.rdbuf();
  return s.str();
}

}  // namespace ondaria::testing_support
