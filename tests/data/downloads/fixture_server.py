#!/usr/bin/env python3
"""A local HTTP(S) server for the download tests, on 127.0.0.1 and a port
the system picks; it prints the port on its first line.

    fixture_server.py FOLDER [CERT KEY]

Files of FOLDER are served under /files/NAME (type from ?type=, default
application/octet-stream). The other paths misbehave on purpose.
"""
import http.server
import os
import ssl
import sys
import time
import urllib.parse

FOLDER = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, kind="text/plain", length=True):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def redirect(self, where):
        self.send_response(302)
        self.send_header("Location", where)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        address = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(address.query)
        path = address.path
        if path == "/text":
            self.send_body(200, b"hello from the lighthouse")
        elif path == "/big":
            self.send_body(200, bytes((ord("a") + i % 26) for i in range(200000)))
        elif path == "/endless":
            # No length and no end: only the text's own cap stops it.
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"x" * 4096)
            except OSError:
                pass
        elif path.startswith("/missing"):
            self.send_body(404, b"no such page")
        elif path == "/loop":
            self.redirect("/loop")
        elif path == "/to-file":
            self.redirect("file:///etc/hostname")
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.flush()
            time.sleep(600)
        elif path.startswith("/trickle"):
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            try:
                for _ in range(100000):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.02)
            except OSError:
                pass
        elif path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"only a part")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/oversized":
            # Claims nothing about its size, so only the running count stops it.
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.end_headers()
            try:
                for _ in range(20 * 1024):
                    self.wfile.write(b"\0" * 1024)
            except OSError:
                pass
            self.close_connection = True
        elif path.startswith("/files/"):
            name = os.path.basename(path)
            try:
                with open(os.path.join(FOLDER, name), "rb") as f:
                    body = f.read()
            except OSError:
                self.send_body(404, b"missing")
                return
            self.send_body(200, body, query.get("type", ["application/octet-stream"])[0])
        else:
            self.send_body(404, b"unknown")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
