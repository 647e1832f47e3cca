// The bridge's connection caps fit under the process's descriptor limit with
// room left for the jobs' files.
#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/loopback_server.hpp"

namespace ondaria {
namespace {

TEST(ConnectionLimits, CapsLeaveTheJobsTheirShareOfDescriptors) {
  const ConnectionLimits usual;
  for (std::size_t open_files : {300u, 1024u, 2048u, 4096u, 6000u, 8192u, 65536u, 1048576u}) {
    const ConnectionLimits fitted = fitted_to_open_files(usual, open_files);
    const std::size_t reserve = std::max<std::size_t>(256, open_files / 4);
    EXPECT_LE(fitted.connections + fitted.unclaimed_connections + reserve, open_files) << open_files;
    EXPECT_LE(fitted.connections, usual.connections) << open_files;
    EXPECT_LE(fitted.unclaimed_connections, usual.unclaimed_connections) << open_files;
    EXPECT_GE(fitted.connections, 1u) << open_files;
    EXPECT_GE(fitted.unclaimed_connections, fitted.connections) << open_files;
  }
  // With descriptors to spare, the usual caps stand.
  const ConnectionLimits roomy = fitted_to_open_files(usual, 8192);
  EXPECT_EQ(roomy.connections, 512u);
  EXPECT_EQ(roomy.unclaimed_connections, 4096u);
  const ConnectionLimits tight = fitted_to_open_files(usual, 1024);
  EXPECT_EQ(tight.connections, 192u);
  EXPECT_EQ(tight.unclaimed_connections, 576u);
}

}  // namespace
}  // namespace ondaria
