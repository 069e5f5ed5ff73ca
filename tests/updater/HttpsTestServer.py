#!/usr/bin/env python3
"""A small HTTPS server for the updater's tests.

Serves the files under --root on 127.0.0.1 (port 0 by default: the system picks a free one)
and prints the port on the first line of its output. It ends when its standard input closes,
so it never outlives the test that started it. Paths starting with one of these folders get
a behaviour instead of (or besides) the plain file:
  /redirect/REST       302 to https://127.0.0.1:PORT/REST
  /redirect-http/REST  302 to http://127.0.0.1:PORT/REST
  /cut/REST            the file's headers, then half its body, then the connection closes
  /no-length/REST      the file without a Content-Length (the body ends when the connection does)
  /no-head/REST        HEAD is refused with 405; GET serves the file
  /stall/REST          HEAD is answered; GET gets the headers and half the body, then nothing
                       more while the connection stays open (until the client closes it)
  /silent/REST         the request is read and never answered; the connection stays open
"""
import argparse
import http.server
import os
import select
import ssl
import sys
import threading
import time
import urllib.parse

BEHAVIOURS = ("redirect-http", "redirect", "cut", "no-length", "no-head", "stall", "silent")
# The longest a stalled connection is held when its client never closes it.
HOLD_SECONDS = 600


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def route(self):
        path = urllib.parse.unquote(self.path.split("?", 1)[0])
        for behaviour in BEHAVIOURS:
            prefix = "/" + behaviour + "/"
            if path.startswith(prefix):
                return behaviour, "/" + path[len(prefix):]
        return None, path

    def file_bytes(self, path):
        root = self.server.root
        full = os.path.realpath(os.path.join(root, path.lstrip("/")))
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return f.read()

    def hold(self):
        """Sends nothing more until the client closes the connection."""
        deadline = time.monotonic() + HOLD_SECONDS
        while time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 1.0)
            if not readable:
                continue
            try:
                if not self.connection.recv(1):
                    break
            except (OSError, ssl.SSLError):
                break
        self.close_connection = True

    def serve(self, head):
        behaviour, path = self.route()
        port = self.server.server_address[1]
        if behaviour == "silent":
            self.hold()
            return
        if behaviour in ("redirect", "redirect-http"):
            scheme = "https" if behaviour == "redirect" else "http"
            self.send_response(302)
            self.send_header("Location", "%s://127.0.0.1:%d%s" % (scheme, port, path))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if behaviour == "no-head" and head:
            self.send_error(405)
            return
        data = self.file_bytes(path)
        if data is None:
            self.send_error(404)
            return
        self.send_response(200)
        if behaviour != "no-length":
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if head:
            return
        if behaviour in ("cut", "stall"):
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            if behaviour == "stall":
                self.hold()
            self.close_connection = True
            return
        self.wfile.write(data)

    def do_GET(self):
        self.serve(False)

    def do_HEAD(self):
        self.serve(True)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that stops reading (a size limit, a cancel) is expected


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.root = os.path.realpath(args.root)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)

    def watch_stdin():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
