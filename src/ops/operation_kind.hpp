#pragma once
// The operations a job can run; a request names them through its
// plan (operation_plan.hpp).
namespace ondaria {

// `remove` is the request's "delete"; `scan` writes nothing and reads the
// lengths of every path below its folders.
enum class OperationKind { copy, move, extract, remove, scan };

}  // namespace ondaria
