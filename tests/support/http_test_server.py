#!/usr/bin/python3
"""A tracking server for the tests: HTTP or HTTPS on 127.0.0.1 at a free port.

Usage: [TEST_PORT=n] http_test_server.py FOLDER [CERT KEY]

Prints "PORT <n>" when it listens. Every request is appended to FOLDER/requests.log as one JSON
object (method, raw path with its query, the account of a PUT). The answer comes from the
table below, chosen by the word in FOLDER/answer ("ok" when the file is missing). A PUT stores
its body as FOLDER/uploads/<last part of the path> and answers 201.
"""
import base64
import http.server
import json
import os
import ssl
import sys
import time
import urllib.parse

FOLDER = sys.argv[1]

# word -> (status, body)
ANSWERS = {
    "ok": (200, b"OK\r\n"),
    "info": (200, b"OK Info:Hallo\r\n"),
    "fehler": (200, b"Fehler\r\n"),
    "token": (200, b"TOKEN EXPIRED\r\n"),
    "empty": (200, b""),
    "error500": (500, b"OK\r\n<html>Internal Server Error</html>"),
    "created": (201, b""),
    "notfound": (404, b"Not Found"),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def word(self):
        try:
            with open(os.path.join(FOLDER, "answer")) as f:
                return f.read().strip() or "ok"
        except OSError:
            return "ok"

    def record(self, **extra):
        entry = {"method": self.command, "path": self.path}
        entry.update(extra)
        with open(os.path.join(FOLDER, "requests.log"), "a") as f:
            f.write(json.dumps(entry) + "\n")

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        word = self.word()
        if word == "big":  # 10 MB of "OK" lines
            chunk = b"OK\r\n" * 16384
            total = 10 * 1024 * 1024
            self.send_response(200)
            self.send_header("Content-Length", str(total))
            self.end_headers()
            sent = 0
            try:
                while sent < total:
                    self.wfile.write(chunk[: total - sent])
                    sent += len(chunk)
            except OSError:
                pass
            return
        if word == "stall":  # headers, then nothing until the client gives up
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            time.sleep(120)
            return
        if word == "cut":  # announces 1000 bytes, sends 4, closes
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"OK\r\n")
            self.wfile.flush()
            self.close_connection = True
            return
        if word == "echo":  # repeats the request, secrets and all
            self.reply(200, ("Fehler " + urllib.parse.unquote(self.path)).encode("utf-8"))
            return
        status, body = ANSWERS.get(word, ANSWERS["ok"])
        self.reply(status, body)

    def do_PUT(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        account = ""
        auth = self.headers.get("Authorization", "")
        if auth.startswith("Basic "):
            account = base64.b64decode(auth[6:]).decode("utf-8", "replace")
        self.record(account=account, length=len(body))
        name = urllib.parse.unquote(self.path.rstrip("/").split("/")[-1])
        os.makedirs(os.path.join(FOLDER, "uploads"), exist_ok=True)
        with open(os.path.join(FOLDER, "uploads", name), "wb") as f:
            f.write(body)
        status = 401 if self.word() == "refuse" else 201
        self.reply(status, b"")


def main():
    port = int(os.environ.get("TEST_PORT", "0"))  # a restart keeps its port
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    if len(sys.argv) >= 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
