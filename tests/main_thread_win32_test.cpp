// Work handed to the Windows main thread runs in its window procedure; what
// it throws must come back to the caller, not unwind through the system's
// message dispatch.
#include <windows.h>

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "desktop/win32/win32_main_thread.hpp"

namespace ondaria {
namespace {

TEST(Win32MainThreadTest, AThrowInTheWindowProcedureReachesTheCaller) {
  std::promise<Win32MainThread*> made;
  std::thread pump([&] {
    Win32MainThread main_thread;
    made.set_value(&main_thread);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  });
  Win32MainThread& main_thread = *made.get_future().get();

  std::string caught;
  try {
    main_thread.run([] { throw std::runtime_error("no cabe en memoria"); });
  } catch (const std::runtime_error& e) {
    caught = e.what();
  }
  EXPECT_EQ(caught, "no cabe en memoria");
  std::thread::id ran_on;
  main_thread.run([&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, pump.get_id()) << "the message loop did not go on";
  main_thread.run([] { PostQuitMessage(0); });
  pump.join();
}

}  // namespace
}  // namespace ondaria
