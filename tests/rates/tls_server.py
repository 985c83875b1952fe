#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the tests of the HTTPS client.

  tls_server.py FOLDER

Makes a certificate authority and a server certificate for 127.0.0.1 in
FOLDER (ca.pem is what the client is to trust), serves the routes below and
writes its port to FOLDER/port once it listens. Files under FOLDER/doc are
served as /doc/NAME. It ends when its parent process is gone, or after ten
minutes at the latest.

  /text/N          200, N bytes
  /gzip/N          200, gzip-encoded, N bytes once decoded
  /deflate/N       200, deflate-encoded, N bytes once decoded
  /status/CODE     that status with a short body
  /redirect?to=U   302 to U
  /echo            200, the request's headers as text
  /silent          reads the request and never answers
  /trickle         200 with a body of one byte every 0.3 s
  /doc/NAME        200 with FOLDER/doc/NAME, else 404
"""
import gzip
import http.server
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import zlib

FOLDER = sys.argv[1]


def make_certificates():
    def run(*args):
        subprocess.run(["openssl", *args], cwd=FOLDER, check=True, capture_output=True)
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Tamerix test authority",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    run("req", *key, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(FOLDER, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, status=200, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/", 1)
        route, rest = parts[0], parts[1] if len(parts) > 1 else ""
        if route == "text":
            self.send_body(b"a" * int(rest))
        elif route == "gzip":
            self.send_body(gzip.compress(b"z" * int(rest)), headers=[("Content-Encoding", "gzip")])
        elif route == "deflate":
            self.send_body(zlib.compress(b"d" * int(rest)), headers=[("Content-Encoding", "deflate")])
        elif route == "status":
            self.send_body(b"status page", status=int(rest))
        elif route == "redirect":
            target = urllib.parse.parse_qs(url.query)["to"][0]
            self.send_body(b"moved", status=302, headers=[("Location", target)])
        elif route == "echo":
            self.send_body(str(self.headers).encode())
        elif route == "silent":
            time.sleep(60)
        elif route == "trickle":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            for _ in range(200):
                self.wfile.write(b"t")
                self.wfile.flush()
                time.sleep(0.3)
        elif route == "doc":
            path = os.path.join(FOLDER, "doc", os.path.basename(rest))
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    self.send_body(f.read())
            else:
                self.send_body(b"missing", status=404)
        else:
            self.send_body(b"unknown route", status=404)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are what the tests are about


def watch_parent(parent):
    started = time.monotonic()
    while os.getppid() == parent and time.monotonic() - started < 600:
        time.sleep(0.5)
    os._exit(0)


def main():
    parent = os.getppid()
    make_certificates()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(FOLDER, "server.pem"), os.path.join(FOLDER, "server.key"))
    server = Server(("127.0.0.1", 0), Handler)
    # The handshake runs in the handler's thread, so a client that never
    # completes it holds up nobody else.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=watch_parent, args=(parent,), daemon=True).start()
    port_file = os.path.join(FOLDER, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
