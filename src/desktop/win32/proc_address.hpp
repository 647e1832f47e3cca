#pragma once
// A function of a DLL found at run time, as the type it really has.
#include <windows.h>

namespace ondaria {

template <class F>
F proc_address(HMODULE module, const char* name) {
  // GetProcAddress's own type says nothing of the function's; through
  // void (*)() it converts to any function type without a warning.
  return module ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace ondaria
