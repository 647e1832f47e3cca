"""A 20,000-file copy with no stuck event stream, then with STREAMS streams
that never read (each with a small receive buffer, as a stuck page's), on one
server each: the job's time (start_operation to its finished event, read by
one stream that keeps up) and the server's resident memory (before the job,
highest while it ran, after it).
usage: slow_readers.py ONDARIA_SERVE WORK_DIR [STREAMS]"""
import os
import shutil
import sys
import threading
import time

from served import FinishedWatch, Served

program, work = sys.argv[1], sys.argv[2]
streams = int(sys.argv[3]) if len(sys.argv) > 3 else 100
source = os.path.join(work, "tree")
if not os.path.exists(os.path.join(work, ".done")):
    shutil.rmtree(work, ignore_errors=True)
    for i in range(20000):
        folder = os.path.join(source, f"d{i // 500:02d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"f{i:05d}.txt"), "wb") as f:
            f.write(b"x" * (i % 2048 + 1))
    open(os.path.join(work, ".done"), "w").close()


def one_run(stuck_count):
    served = Served(program)
    try:
        stuck = [served.stream_socket(receive_buffer=4096) for _ in range(stuck_count)]
        watch = FinishedWatch(served)
        time.sleep(0.5)  # the streams connected and greeted; memory settles
        before = served.rss_kib()
        peak = [before]
        done = threading.Event()

        def sample():
            while not done.is_set():
                peak[0] = max(peak[0], served.rss_kib())
                time.sleep(0.01)

        sampler = threading.Thread(target=sample)
        sampler.start()
        destination = os.path.join(work, f"out-{stuck_count}")
        shutil.rmtree(destination, ignore_errors=True)
        started = time.monotonic()
        served.call("start_operation", {"request": {"operation": "copy", "sources": [source], "destination": destination}})
        if not watch.finished.wait(600):
            raise RuntimeError("the job did not finish")
        seconds = watch.at - started
        done.set()
        sampler.join()
        time.sleep(0.5)
        after = served.rss_kib()
        connected_left = served.call("get_operation_state")  # the server still answers
        shutil.rmtree(destination, ignore_errors=True)
        for sock in stuck:
            sock.close()
        watch.close()
        return seconds, before, peak[0], after
    finally:
        served.stop()


RUNS = int(os.environ.get("RUNS", "3"))
results = {0: [], streams: []}
for _ in range(RUNS):  # the two sides take turns
    for count in (0, streams):
        results[count].append(one_run(count))
for count in (0, streams):
    for seconds, before, peak, after in results[count]:
        print(f"stuck streams {count:4d}: job {seconds:6.3f} s  memory before {before / 1024:7.1f} MiB  "
              f"peak {peak / 1024:7.1f} MiB (+{(peak - before) / 1024:6.1f})  after {after / 1024:7.1f} MiB")
median = lambda values: sorted(values)[len(values) // 2]
base = median([r[0] for r in results[0]])
loaded = median([r[0] for r in results[streams]])
growth = median([(r[2] - r[1]) / 1024 for r in results[streams]])
base_growth = median([(r[2] - r[1]) / 1024 for r in results[0]])
print(f"median job time: {base:.3f} s with none, {loaded:.3f} s with {streams} stuck streams: {loaded / base:.2f}x")
print(f"median memory growth during the job: +{base_growth:.1f} MiB with none, +{growth:.1f} MiB with {streams}")
