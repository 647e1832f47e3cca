#!/usr/bin/env python3
"""What hostile local connections cost ondaria-serve, with figures.

  never-ending   requests that never end, each alone and four at once: the
                 time until the server cuts them and its memory growth
  descriptors    the server started with a soft limit of 1,024 descriptors,
                 1,100 idle keyless sockets held open (reopened as the server
                 ends them): a 2,000-file copy and about_info's times
  slow-sockets   N keyless sockets trickling their headers a byte at a time:
                 about_info's times and the server's thread count

usage: hostile_connections.py SERVE [scenario...] [--wine] [--slow N]
SERVE is ondaria-serve (or ondaria-serve.exe with --wine, run by wine64).
Loopback only; every scenario ends within a minute or two."""
import argparse
import http.client
import os
import resource
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time


class Server:
    def __init__(self, command, soft_limit=None, env=None):
        def limit():
            if soft_limit:
                hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
                resource.setrlimit(resource.RLIMIT_NOFILE, (soft_limit, hard))

        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, preexec_fn=limit, env=env)
        line = self.process.stdout.readline().decode().strip()
        if not line.startswith("http://127.0.0.1:"):
            raise SystemExit(f"no address line from the server: {line!r}")
        address, key = line.split("/#key=")
        self.port = int(address.rsplit(":", 1)[1])
        self.key = key
        self.host = f"127.0.0.1:{self.port}"

    def status(self, field):
        """A /proc status field of the server (kB for memory)."""
        try:
            with open(f"/proc/{self.process.pid}/status") as f:
                for line in f:
                    if line.startswith(field + ":"):
                        return int(line.split()[1])
        except OSError:
            pass
        return -1

    def open_descriptors(self):
        try:
            return len(os.listdir(f"/proc/{self.process.pid}/fd"))
        except OSError:
            return -1

    def stop(self):
        self.process.kill()
        self.process.wait()

    def call(self, command, body="{}", timeout=30):
        started = time.monotonic()
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            conn.request("POST", f"/ipc/{command}", body,
                         {"X-Ondaria-Key": self.key, "Content-Type": "application/json"})
            answer = conn.getresponse()
            data = answer.read()
            return answer.status, data, time.monotonic() - started
        finally:
            conn.close()

    def about_info_times(self, count=21):
        times = []
        for _ in range(count):
            status, _, took = self.call("about_info")
            if status != 200:
                raise SystemExit(f"about_info answered {status}")
            times.append(took * 1000)
        return statistics.median(times), max(times)


def connect(port):
    s = socket.create_connection(("127.0.0.1", port))
    s.setblocking(False)
    return s


def flood(port, start, pattern, seconds=15.0):
    """Sends `start` then `pattern` at full speed until the server closes the
    connection; (seconds until its answer and end came, seconds until it
    would take no more, the answer's first line). None for what did not
    happen within `seconds`."""
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(start)
    s.setblocking(False)
    chunk = pattern * max(1, 65536 // len(pattern))
    began = time.monotonic()
    answer = b""
    answered = None
    while time.monotonic() - began < seconds:
        readable, writable, _ = select.select([] if answered else [s], [s], [], 0.05)
        if readable:
            try:
                data = s.recv(65536)
            except (ConnectionResetError, BlockingIOError):
                data = b""
            if not data:
                answered = time.monotonic() - began
            answer += data
        if writable:
            try:
                s.send(chunk)
            except BlockingIOError:
                pass
            except (BrokenPipeError, ConnectionResetError):
                s.close()
                ended = time.monotonic() - began
                return answered if answered is not None else ended, ended, first_line(answer)
    s.close()
    return answered, None, first_line(answer)


def first_line(answer):
    return answer.split(b"\r\n")[0].decode(errors="replace")


def never_ending(serve):
    server = Server(serve)
    try:
        head = f"GET / HTTP/1.1\r\nHost: {server.host}\r\n".encode()
        kinds = [
            ("header lines a:b at full speed", head, b"a:b\r\n"),
            ("request line at full speed", b"POST /ipc/", b"a"),
            ("header value at full speed", head + b"X-Long: ", b"a"),
            ("keyed call, header lines at full speed",
             f"POST /ipc/about_info HTTP/1.1\r\nHost: {server.host}\r\nX-Ondaria-Key: {server.key}\r\n".encode(),
             b"a:b\r\n"),
        ]
        print("never-ending requests (server limit: 10 s for a whole request)")
        for together in (1, 4):
            for what, start, pattern in kinds:
                before = server.status("VmRSS")
                peak = [before]
                sampling = [True]

                def sample():
                    while sampling[0]:
                        peak[0] = max(peak[0], server.status("VmRSS"))
                        time.sleep(0.05)

                sampler = threading.Thread(target=sample)
                sampler.start()
                results = [None] * together
                senders = [threading.Thread(target=lambda i=i: results.__setitem__(i, flood(server.port, start, pattern)))
                           for i in range(together)]
                for t in senders:
                    t.start()
                for t in senders:
                    t.join()
                sampling[0] = False
                sampler.join()
                def worst(times):
                    return "never (15 s)" if None in times else f"{max(times):.2f} s"

                print(f"  {together} x {what}: answered {results[0][2]!r} and ended after "
                      f"{worst([r[0] for r in results])}, no more taken after {worst([r[1] for r in results])}, "
                      f"memory +{(peak[0] - before) / 1024:.1f} MB at most")
        # A request whose bytes trickle in: only the time limit ends it.
        s = socket.create_connection(("127.0.0.1", server.port))
        s.sendall(head + b"X-Slow: ")
        began = time.monotonic()
        ended = None
        while time.monotonic() - began < 15:
            readable, _, _ = select.select([s], [], [], 0.1)
            if readable and not s.recv(4096):
                ended = time.monotonic() - began
                break
            try:
                s.send(b"a")
            except OSError:
                ended = time.monotonic() - began
                break
        s.close()
        print(f"  a header trickling 10 bytes a second: cut after "
              f"{'never (15 s)' if ended is None else f'{ended:.2f} s'}")
    finally:
        server.stop()


class HeldSockets:
    """`count` keyless sockets kept open: idle, or trickling a header a byte
    at a time; one the server ends is opened again."""

    def __init__(self, port, count, trickle):
        self.port, self.trickle = port, trickle
        self.sockets = []
        self.reopened = 0
        for _ in range(count):
            self.sockets.append(self.open())
        self.running = True
        self.thread = threading.Thread(target=self.keep)
        self.thread.start()

    def open(self):
        s = connect(self.port)
        if self.trickle:
            try:
                s.send(f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\nX-Slow: ".encode())
            except OSError:
                pass
        return s

    def keep(self):
        last_trickle = 0.0
        while self.running:
            readable, _, _ = select.select(self.sockets, [], [], 0.1) if len(self.sockets) < 1000 else \
                (self.poll_readable(), None, None)
            for s in readable:
                try:
                    data = s.recv(4096)
                except (BlockingIOError, InterruptedError):
                    continue
                except OSError:
                    data = b""
                if not data:
                    i = self.sockets.index(s)
                    s.close()
                    try:
                        self.sockets[i] = self.open()
                        self.reopened += 1
                    except OSError:
                        pass
            if self.trickle and time.monotonic() - last_trickle >= 0.5:
                last_trickle = time.monotonic()
                for s in self.sockets:
                    try:
                        s.send(b"a")
                    except OSError:
                        pass

    def poll_readable(self):
        poller = select.poll()
        by_fd = {s.fileno(): s for s in self.sockets}
        for fd in by_fd:
            poller.register(fd, select.POLLIN)
        return [by_fd[fd] for fd, _ in poller.poll(100)]

    def close(self):
        self.running = False
        self.thread.join()
        for s in self.sockets:
            s.close()


def wait_for_finished(server, start_job, limit=120):
    """Opens the event stream, runs start_job, and returns the job's log
    lines once its finished event comes."""
    s = socket.create_connection(("127.0.0.1", server.port), timeout=limit)
    s.sendall(f"GET /events?key={server.key} HTTP/1.1\r\nHost: {server.host}\r\n\r\n".encode())
    got = b""
    while b": connected" not in got:
        got += s.recv(65536)
    start_job()
    began = time.monotonic()
    while b"event: operation://finished" not in got and time.monotonic() - began < limit:
        data = s.recv(65536)
        if not data:
            break
        got += data
    s.close()
    return [line[len("data: "):] for line in got.decode(errors="replace").split("\n") if line.startswith("data: ")]


def descriptors(serve):
    work = tempfile.mkdtemp(prefix="ondaria-bench-fds-")
    try:
        tree = os.path.join(work, "origen")
        for i in range(2000):
            folder = os.path.join(tree, f"d{i // 200:02d}")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, f"f{i:04d}.txt"), "wb") as f:
                f.write(b"x" * 100)
        out = os.path.join(work, "destino")
        os.makedirs(out)
        server = Server(serve, soft_limit=1024)
        held = None
        try:
            before = server.open_descriptors()
            held = HeldSockets(server.port, 1100, trickle=False)
            time.sleep(1)
            median, worst = server.about_info_times()
            request = '{"request":{"operation":"copy","sources":["%s"],"destination":"%s"}}' % (tree, out)
            began = time.monotonic()
            lines = wait_for_finished(server, lambda: server.call("start_operation", request))
            took = time.monotonic() - began
            summary = [l for l in lines if "Operacion completada" in l]
            errors = [l for l in lines if "Error" in l and "Errores" not in l]
            copied = sum(len(files) for _, _, files in os.walk(out))
            print("descriptors (server started with a soft limit of 1,024; 1,100 idle keyless sockets held)")
            print(f"  about_info: median {median:.1f} ms, max {worst:.1f} ms (21 calls)")
            print(f"  2,000-file copy: {copied} files in the destination, {took:.2f} s, "
                  f"summary {summary[-1] if summary else 'none'}")
            for line in errors[:3]:
                print(f"    {line}")
            print(f"  server descriptors open: {before} before the sockets, {server.open_descriptors()} after the copy; "
                  f"threads {server.status('Threads')}, sockets reopened after the server ended them: {held.reopened}")
        finally:
            if held:
                held.close()
            server.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def slow_sockets(serve, count, label):
    server = Server(serve)
    held = None
    try:
        server.call("about_info")  # the server's fixed threads all started
        idle_threads = server.status("Threads")
        held = HeldSockets(server.port, count, trickle=True)
        time.sleep(2)
        busy_threads = server.status("Threads")
        median, worst = server.about_info_times()
        print(f"slow sockets ({label}: {count} keyless sockets trickling a header byte every 0.5 s)")
        print(f"  about_info: median {median:.1f} ms, max {worst:.1f} ms (21 calls)")
        if idle_threads >= 0:
            print(f"  server threads: {idle_threads} idle, {busy_threads} with the sockets held")
        print(f"  server memory: {server.status('VmRSS') / 1024:.1f} MB")
    finally:
        if held:
            held.close()
        server.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("serve")
    parser.add_argument("scenarios", nargs="*", default=["never-ending", "descriptors", "slow-sockets"])
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--slow", type=int, default=3000)
    args = parser.parse_args()
    serve = [args.serve]
    label = "Linux"
    if args.wine:
        serve = [shutil.which("wine64") or "/usr/lib/wine/wine64", args.serve]
        label = "Wine"
    for scenario in args.scenarios:
        if scenario == "never-ending":
            never_ending(serve)
        elif scenario == "descriptors":
            descriptors(serve)
        elif scenario == "slow-sockets":
            slow_sockets(serve, args.slow, label)
        else:
            sys.exit(f"unknown scenario {scenario}")


if __name__ == "__main__":
    main()
