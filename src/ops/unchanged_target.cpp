/*
 * Decides whether an existing target counts as its source's copy: sizes must match exactly, while
 * times may differ by less than a step that divides the target's time.
 */
#include "ops/unchanged_target.hpp"

#include <array>

namespace ondaria {

bool same_modification_time(std::int64_t source_ns, std::int64_t target_ns) {
  if (source_ns == target_ns) return true;
  static constexpr std::array<std::int64_t, 4> kSteps{100, 1'000, 1'000'000, 10'000'000};
  // Unsigned: any two times, however far apart, give their distance.
  const auto s = static_cast<std::uint64_t>(source_ns);
  const auto t = static_cast<std::uint64_t>(target_ns);
  const std::uint64_t apart = source_ns > target_ns ? s - t : t - s;
  // A target at 5,000,000 ns matches a source at 5,400,000 by the 1,000,000 step; the finer steps
  // reject 400,000 apart.
  for (const std::int64_t step : kSteps)
    if (target_ns % step == 0 && apart < static_cast<std::uint64_t>(step)) return true;
  return false;
}

bool unchanged_target(std::uint64_t source_size, std::int64_t source_ns, std::uint64_t target_size,
                      std::int64_t target_ns) {
  return source_size == target_size && same_modification_time(source_ns, target_ns);
}

}  // namespace ondaria
