"""ondaria-serve in a child process, and the calls a page makes, for the bridge benchmarks."""
import http.client
import json
import os
import re
import socket
import subprocess
import sys
import threading
import time


class Refused(RuntimeError):
    """ondaria-serve ended at once with its usage line: it takes no such arguments."""


class Served:
    def __init__(self, program, env=None, args=()):
        self.process = subprocess.Popen([program, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env={**os.environ, **(env or {})}, text=True)
        line = self.process.stdout.readline()
        found = re.match(r"http://127\.0\.0\.1:(\d+)/#key=([0-9a-f]+)", line)
        if not found:
            said = self.process.stderr.read()
            if self.process.wait(timeout=30) == 2 and said.startswith("usage:"):
                raise Refused(said.strip())
            raise RuntimeError(f"ondaria-serve said {line!r} {said!r}")
        # Its later messages go where ours do, never into a pipe nobody reads.
        threading.Thread(target=self._pass_on_errors, daemon=True).start()
        self.port = int(found.group(1))
        self.key = found.group(2)

    def call(self, name, args=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        body = json.dumps(args if args is not None else {})
        connection.request("POST", f"/ipc/{name}", body,
                           {"X-Ondaria-Key": self.key, "Content-Type": "application/json"})
        answer = connection.getresponse()
        text = answer.read().decode()
        connection.close()
        if answer.status != 200:
            raise RuntimeError(f"{name}: {answer.status} {text}")
        return json.loads(text)

    def stream_socket(self, receive_buffer=None):
        """An event stream opened and left unread, as a stuck page leaves it."""
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        sock.connect(("127.0.0.1", self.port))
        sock.sendall(f"GET /events?key={self.key} HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n\r\n".encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += sock.recv(1)
        if not head.startswith(b"HTTP/1.1 200"):
            raise RuntimeError(f"stream refused: {head[:40]!r}")
        return sock

    def status_field(self, field):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return -1

    def _pass_on_errors(self):
        for line in self.process.stderr:
            sys.stderr.write(line)

    def rss_kib(self):
        return self.status_field("VmRSS")

    def threads(self):
        return len(os.listdir(f"/proc/{self.process.pid}/task"))

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)


class FinishedWatch:
    """Reads one event stream, as the page does, and tells when a job's finished event came and what it said
    (`finished` is also set when the stream ends without one)."""

    MARK = b"event: operation://finished\ndata: "

    def __init__(self, served):
        self.sock = served.stream_socket()
        self.finished = threading.Event()
        self.at = None
        self.payload = None  # the finished event's data, decoded; None when the stream ended first
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        tail = b""
        while True:
            try:
                data = self.sock.recv(1 << 20)
            except OSError:
                data = b""
            if not data:  # the stream ended: no finished event will come
                self.finished.set()
                return
            tail = (tail + data)[-4096:]
            start = tail.find(self.MARK)
            end = tail.find(b"\n\n", start) if start >= 0 else -1
            if end >= 0:
                self.at = time.monotonic()
                self.payload = json.loads(tail[start + len(self.MARK):end])
                self.finished.set()
                tail = b""

    def close(self):
        self.sock.close()
