#pragma once
// The three operations a job can run; a request names them through its
// plan (operation_plan.hpp).
namespace ondaria {

enum class OperationKind { copy, move, extract };

}  // namespace ondaria
