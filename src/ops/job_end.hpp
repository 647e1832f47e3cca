#pragma once
// How every job ends, whatever its kind: the fatal end, the closing count
// and the end of a job stopped on request.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ipc/events.hpp"

namespace ondaria {

// The first line of every job, and the line naming what its size pass could not read.
inline constexpr std::string_view kMeasuring = "Calculando tamano total...";
inline constexpr std::string_view kUnreadableInSizePass = "Error: no se pudo leer ";

// "Error fatal: " + message, then a verdict of false. `files` and `bytes`:
// what the job had done by then.
void end_fatally(const AppHandle& app, std::string_view message, std::uint64_t files = 0, std::uint64_t bytes = 0,
                 std::uint64_t verified = 0);

// "Operacion completada. Exitos: n, Errores: m."
std::string summary_line(std::uint32_t successes, std::uint32_t errors);

// A job stopped on request: what was done until then, and a verdict of false.
// `failed`: the request's sources that failed, as received.
void end_stopped(const AppHandle& app, std::uint32_t successes, std::uint32_t errors, std::uint64_t files,
                 std::uint64_t bytes, std::uint64_t verified = 0, std::span<const std::string> failed = {});

// Fixed notation, two decimals, never a locale's decimal comma: "1.50".
std::string megabytes(std::uint64_t bytes);

}  // namespace ondaria
