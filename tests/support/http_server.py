#!/usr/bin/python3
"""An HTTP server for the download tests, on a loopback port the system picks. It prints the
port on standard output once it listens and logs every request line to standard error.

  /bytes/N     N bytes (byte i is i * 7 mod 251), with their length
  /cut/N       announces N bytes, sends half of them and closes the connection
  /silent      takes the request and never answers
  /files/NAME  the file NAME of --folder (404 when missing)
  /... (any other path, or a path with a query: the file "default" of --folder, else 404)
"""

import argparse
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def pattern(count):
    cycle = bytes((i * 7) % 251 for i in range(251))
    return (cycle * (count // 251 + 1))[:count]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    folder = "."

    def log_message(self, format, *args):
        sys.stderr.write("%s\n" % (format % args))
        sys.stderr.flush()

    def send_body(self, body, announced=None):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body) if announced is None else announced))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path.startswith("/bytes/"):
            self.send_body(pattern(int(path[7:])))
        elif path.startswith("/cut/"):
            count = int(path[5:])
            self.send_body(pattern(count // 2), announced=count)
            self.close_connection = True
        elif path == "/silent":
            threading.Event().wait()
        else:
            name = path[7:] if path.startswith("/files/") else "default"
            file = os.path.join(self.folder, os.path.basename(name))
            if not os.path.isfile(file):
                self.send_error(404)
                return
            with open(file, "rb") as f:
                self.send_body(f.read())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", default=".")
    args = parser.parse_args()
    Handler.folder = args.folder
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
