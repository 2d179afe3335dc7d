#!/usr/bin/env python3
"""A scripted HTTP peer for the network cases (net_cases.json), shared by the
desktop test and the browser test so that both layers meet the same bytes.

    net_peer.py CASES.json     prints its port, then serves until its parent
                               goes or GET /quit

GET /c/NAME: the case's next reply (the n-th connection gets the n-th reply,
the last one again past the end). GET /asked/NAME: what each of those
connections asked, as JSON. Any origin may call it (the browser test's page
comes from troka-server).
"""
import http.server
import json
import os
import sys
import threading
import time

stop = threading.Event()
lock = threading.Lock()
replies = {}   # name -> list of replies
asked = {}     # name -> list of {method, target, headers}


def load(path):
    with open(path, encoding="utf-8") as f:
        cases = json.load(f)
    for group in ("requests", "streams"):
        for case in cases[group]:
            if "replies" in case:
                replies[case["name"]] = case["replies"]
                asked[case["name"]] = []


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def raw(self, status, headers, body=b"", length=True):
        head = "HTTP/1.1 %d %s\r\n" % (status, self.responses.get(status, ("Other",))[0])
        head += "Access-Control-Allow-Origin: *\r\nAccess-Control-Expose-Headers: Retry-After\r\n"
        head += "Cache-Control: no-store\r\nConnection: close\r\n"
        for k, v in headers.items():
            head += "%s: %s\r\n" % (k, v)
        if length is True:
            head += "Content-Length: %d\r\n" % len(body)
        elif length is not False:
            head += "Content-Length: %d\r\n" % length
        self.wfile.write(head.encode() + b"\r\n")
        self.close_connection = True
        self.wfile.write(body)

    def do_OPTIONS(self):
        want = self.headers.get("Access-Control-Request-Headers", "")
        self.raw(204, {"Access-Control-Allow-Methods": "GET, POST, PUT, DELETE",
                       "Access-Control-Allow-Headers": want, "Access-Control-Max-Age": "600"})

    def do_POST(self):
        self.do_GET()

    def do_GET(self):
        n = int(self.headers.get("Content-Length") or 0)
        if n:
            self.rfile.read(n)
        path = self.path.split("?")[0]
        if path == "/quit":
            self.raw(200, {}, b"")
            stop.set()
            return
        if path.startswith("/asked/"):
            with lock:
                body = json.dumps(asked.get(path[7:], [])).encode()
            self.raw(200, {"Content-Type": "application/json"}, body)
            return
        name = path[3:] if path.startswith("/c/") else None
        if name not in replies:
            self.raw(404, {"Content-Type": "application/json"}, b'{"error":"no such case"}')
            return
        with lock:
            seen = asked[name]
            seen.append({"method": self.command, "target": self.path,
                         "headers": {k.lower(): v for k, v in self.headers.items()}})
            r = replies[name][min(len(seen), len(replies[name])) - 1]
        self.answer(r)

    def answer(self, r):
        if r.get("silent"):
            stop.wait()
            return
        body = r.get("body", "").encode("utf-8") * r.get("times", 1)
        headers = {"Content-Type": r.get("type", "application/json")}
        headers.update(r.get("headers", {}))
        # A stream's end is its connection's.
        length = r.get("length", "none" if headers["Content-Type"] == "text/event-stream" else True)
        self.raw(r.get("status", 200), headers, length=False if length == "none" else len(body) if length is True else length)
        # Small bodies a few bytes at a time: lines and CRLFs split across reads.
        step = len(body) if len(body) > 4096 else 7
        try:
            for at in range(0, len(body), step):
                self.wfile.write(body[at:at + step])
                self.wfile.flush()
                if step == 7:
                    time.sleep(0.001)
        except OSError:
            return  # the client had enough (an answer over the limit)
        if r.get("hold"):
            stop.wait()


def main():
    load(sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    parent = os.getppid()
    while not stop.wait(0.2):
        if os.getppid() != parent:
            break
    stop.set()
    server.shutdown()


if __name__ == "__main__":
    main()
