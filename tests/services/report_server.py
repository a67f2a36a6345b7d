#!/usr/bin/env python3
"""A small HTTP server for the problem-report tests.

Listens on 127.0.0.1 only, on a port the system picks, and prints that port as its first line.
Each request is appended to FOLDER/requests.jsonl; the answers come from FOLDER/answers.json, a
list of {"status", "body", "headers", "delay"} used up in turn (the last one repeats). Bodies are
bounded, and the server ends by itself after a minute or when its parent goes away.
"""
import http.server
import json
import os
import sys
import threading
import time

FOLDER = sys.argv[1]
MAX_BODY = 16 * 1024 * 1024
LIFETIME_S = 60
lock = threading.Lock()


def next_answer():
    """Takes the first answer; the last one stays for every later request."""
    path = os.path.join(FOLDER, "answers.json")
    with lock:
        try:
            with open(path, encoding="utf-8") as f:
                answers = json.load(f)
        except (OSError, ValueError):
            answers = []
        if not answers:
            return {"status": 200, "body": '{"ok": true}'}
        if len(answers) > 1:
            with open(path, "w", encoding="utf-8") as f:
                json.dump(answers[1:], f)
        return answers[0]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 10

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.answer()

    def do_POST(self):
        self.answer()

    def answer(self):
        self.close_connection = True
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            length = -1
        if length < 0 or length > MAX_BODY:
            self.send_error(413)
            return
        body = self.rfile.read(length)
        record = {
            "method": self.command,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body.decode("utf-8", "replace"),
        }
        with lock:
            with open(os.path.join(FOLDER, "requests.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps(record) + "\n")

        answer = next_answer()
        time.sleep(min(float(answer.get("delay", 0)), 10))
        payload = answer.get("body", "").encode("utf-8")
        self.send_response(int(answer.get("status", 200)))
        for name, value in answer.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(payload)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    parent = os.getppid()
    started = time.monotonic()
    while time.monotonic() - started < LIFETIME_S and os.getppid() == parent:
        time.sleep(0.2)
    server.shutdown()


if __name__ == "__main__":
    main()
