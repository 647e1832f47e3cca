"""COUNT start_operation calls while a job runs (a copy whose reads are slowed
by the test shim, so it outlasts the calls): the server's threads before the
first job, while it runs, and after the COUNT calls, all queued behind it;
then one cancel_operation and the time until none runs.
usage: queued_jobs.py ONDARIA_SERVE SLOW_READS_SO WORK_DIR [COUNT]"""
import os
import shutil
import sys
import time

from served import Served

program, shim, work = sys.argv[1], sys.argv[2], sys.argv[3]
count = int(sys.argv[4]) if len(sys.argv) > 4 else 2000
shutil.rmtree(work, ignore_errors=True)
os.makedirs(os.path.join(work, "slow"))
with open(os.path.join(work, "slow", "grande.bin"), "wb") as f:
    f.write(b"g" * (8 << 20))
os.makedirs(os.path.join(work, "src"))
with open(os.path.join(work, "src", "a.txt"), "w") as f:
    f.write("a")

served = Served(program, {"LD_PRELOAD": shim, "ONDARIA_TEST_SLOW_UNDER": os.path.join(work, "slow"),
                          "ONDARIA_TEST_SLOW_MS": "2000"})
try:
    idle = served.threads()
    served.call("start_operation", {"request": {"operation": "copy", "sources": [os.path.join(work, "slow", "grande.bin")],
                                                "destination": os.path.join(work, "out-slow")}})
    time.sleep(0.3)
    one_running = served.threads()
    started = time.monotonic()
    for i in range(count):
        served.call("start_operation", {"request": {"operation": "copy", "sources": [os.path.join(work, "src", "a.txt")],
                                                    "destination": os.path.join(work, "out")}})
    calls = time.monotonic() - started
    time.sleep(0.3)  # connection threads of the calls have ended
    queued = served.threads()
    running = served.call("get_operation_state")["running"]
    stop_asked = time.monotonic()
    served.call("cancel_operation")
    while served.call("get_operation_state")["running"]:
        time.sleep(0.01)
    ended = time.monotonic() - stop_asked
    print(f"threads: {idle} idle, {one_running} with one job running, {queued} with {count} more queued "
          f"({queued - one_running:+d}); still running then: {running}")
    print(f"{count} start_operation calls took {calls:.2f} s; after one cancel_operation no job ran within {ended:.2f} s "
      "(the slowed read in hand ends first)")
finally:
    served.stop()
    shutil.rmtree(work, ignore_errors=True)
