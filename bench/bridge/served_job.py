"""What the user waits for: one job through a running ondaria-serve with an
event reader attached (as the page is), from the start_operation call to the
operation://finished event on the stream, against peer commands doing the
same work, side by side in one run.

Each round runs, for every worker count, the peers and the job in turn (the
order flips every round, so drift and warm caches favour neither side), each
on an empty output folder after a sync. One server per job: its peak
resident memory (VmHWM) is read once the finished event came, so it is the
job's and the server's start's, nothing else. A worker count the server
refuses (--workers unknown to it) is said and skipped, and so is one whose
job fails (no finished event, or one that says it failed); "default" passes
no --workers at all. The CPU set is the one this process was started on
(taskset), inherited by the server, the reader and the peers alike.

Prints one line per worker count: the median seconds of each side, the
median of the pair-by-pair ratios job/peer, and the median peak RSS. The
first job of each worker count is checked against REFERENCE with diff -r.

usage: served_job.py ONDARIA_SERVE --work NAME --operation copy|extract
         --source PATH --out DIR --reference PATH --peer LABEL COMMAND ...
         [--workers "0 1 2 4 8"] [--rounds 5]
COMMAND is run by sh with {source} and {out} replaced (the peer's own,
empty, output folder); the job's destination is its own empty folder.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

from served import FinishedWatch, Refused, Served


class JobFailed(RuntimeError):
    """The job did not end in success: its worker count gets no figures."""


def parse():
    parser = argparse.ArgumentParser()
    parser.add_argument("serve")
    parser.add_argument("--work", required=True)
    parser.add_argument("--operation", required=True, choices=["copy", "extract"])
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--peer", nargs=2, action="append", required=True, metavar=("LABEL", "COMMAND"))
    parser.add_argument("--workers", default="0 1 2 4 8")
    parser.add_argument("--rounds", type=int, default=5)
    return parser.parse_args()


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


class Bench:
    def __init__(self, options):
        self.o = options
        self.job_out = os.path.join(options.out, "ondaria")
        self.peer_outs = [os.path.join(options.out, f"peer{i}") for i in range(len(options.peer))]

    def clear(self):
        for folder in [self.job_out, *self.peer_outs]:
            shutil.rmtree(folder, ignore_errors=True)

    def peer_once(self, index):
        self.clear()
        fresh(self.peer_outs[index])
        command = self.o.peer[index][1].format(source=self.o.source, out=self.peer_outs[index])
        os.sync()
        started = time.monotonic()
        subprocess.run(["sh", "-c", command], check=True)
        return time.monotonic() - started

    def job_once(self, workers):
        """(seconds, peak RSS KiB) of one job on a server of its own; Refused when it takes no such count."""
        self.clear()
        fresh(self.job_out)
        served = Served(self.o.serve, args=() if workers == "default" else ("--workers", workers))
        try:
            watch = FinishedWatch(served)
            request = {"operation": self.o.operation, "sources": [self.o.source], "destination": self.job_out}
            os.sync()
            started = time.monotonic()
            served.call("start_operation", {"request": request})
            if not watch.finished.wait(900):
                raise JobFailed("no finished event within 900 s")
            if watch.payload is None:
                served.process.wait(timeout=30)
                raise JobFailed(f"the event stream ended with no finished event; the server's exit status "
                                f"{served.process.returncode}")
            seconds = watch.at - started
            peak = served.status_field("VmHWM")
            watch.close()
        finally:
            if served.process.poll() is None:
                served.stop()
        if not watch.payload.get("success"):
            raise JobFailed(f"the job ended with {watch.payload}")
        return seconds, peak

    def check_output(self, workers):
        produced = os.path.join(self.job_out, os.listdir(self.job_out)[0])
        same = subprocess.run(["diff", "-r", "-q", self.o.reference, produced], stdout=subprocess.DEVNULL).returncode == 0
        if not same:
            print(f"{self.o.work}, workers {workers}: OUTPUT DIFFERS from {self.o.reference}", flush=True)
        return same


def main():
    options = parse()
    bench = Bench(options)
    counts = options.workers.split()
    peers = range(len(options.peer))
    job_s = {w: [] for w in counts}
    peak = {w: [] for w in counts}
    peer_s = {w: [[] for _ in peers] for w in counts}
    skipped = {}
    for round_number in range(options.rounds):
        for workers in counts:
            if workers in skipped:
                continue
            pair = {}

            def run_job():
                pair["job"] = bench.job_once(workers)

            def run_peers():
                for i in peers:
                    pair[i] = bench.peer_once(i)

            try:
                for side in (run_peers, run_job) if round_number % 2 == 0 else (run_job, run_peers):
                    side()
            except Refused as refusal:
                skipped[workers] = f"ondaria-serve refuses it ({refusal})"
                continue
            except JobFailed as failure:
                skipped[workers] = f"FAILED in round {round_number + 1}: {failure}"
                continue
            seconds, rss = pair["job"]
            job_s[workers].append(seconds)
            peak[workers].append(rss)
            for i in peers:
                peer_s[workers][i].append(pair[i])
            if round_number == 0:
                bench.check_output(workers)
    bench.clear()

    cpus = ",".join(str(c) for c in sorted(os.sched_getaffinity(0)))
    if len(os.sched_getaffinity(0)) == os.cpu_count():
        cpus = f"all {os.cpu_count()}"
    for workers in counts:
        if workers in skipped:
            print(f"{options.work:<24} cpus {cpus:<6} workers {workers:>7}  skipped: {skipped[workers]}", flush=True)
            continue
        line = f"{options.work:<24} cpus {cpus:<6} workers {workers:>7}  ondaria {statistics.median(job_s[workers]):7.3f} s"
        for i in peers:
            ratios = [j / p for j, p in zip(job_s[workers], peer_s[workers][i])]
            line += (f"  {options.peer[i][0]} {statistics.median(peer_s[workers][i]):7.3f} s"
                     f"  ratio {statistics.median(ratios):5.2f}x")
        line += f"  peak RSS {statistics.median(peak[workers]) / 1024:6.1f} MiB  (median of {len(job_s[workers])})"
        print(line, flush=True)


if __name__ == "__main__":
    sys.exit(main())
