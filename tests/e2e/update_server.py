#!/usr/bin/env python3
"""The vendor's download folder for the end-to-end tests of the update check.

Serves the files of FOLDER under /download/ over https on 127.0.0.1, on a
port the system picks; the port goes into PORT_FILE once the server
listens. Every request is logged as one line "METHOD PATH" to LOG, in the
order the requests arrived.

How it answers is read from CONTROL (if it exists) at each request, so one
server serves every case; a test rewrites the file between cases. Each
line is "KEY VALUE"; blank lines and lines starting with "#" are ignored:

  head-status NAME CODE   a HEAD of /download/NAME is answered with CODE and
                          no body (a GET of it still gets the file)
  head-length omit        HEAD answers carry no Content-Length

The served files are whatever FOLDER holds at the time of the request: a
test puts the version file's contents and the archive there itself.

  update_server.py --folder FOLDER --cert CERT --key KEY \
                   --port-file PORT_FILE --log LOG [--control CONTROL]
"""

import argparse
import http.server
import os
import ssl
import threading
import urllib.parse

PREFIX = "/download/"


def read_control(path):
    """The behaviours in the control file: head statuses by name, flags."""
    head_status = {}
    omit_head_length = False
    if path and os.path.exists(path):
        with open(path, encoding="utf-8") as control:
            for line in control:
                words = line.split()
                if not words or words[0].startswith("#"):
                    continue
                if words[0] == "head-status" and len(words) == 3:
                    head_status[words[1]] = int(words[2])
                elif words[0] == "head-length" and words[1:] == ["omit"]:
                    omit_head_length = True
                else:
                    raise ValueError(f"control file: cannot read {line.strip()!r}")
    return head_status, omit_head_length


class Handler(http.server.BaseHTTPRequestHandler):
    # HTTP/1.1 so that the client may keep its connection; every answer
    # says how long its body is (or that it has none), so the client never
    # waits for the connection's end to find the body's end.
    protocol_version = "HTTP/1.1"
    def version_string(self):
        return "ParcellaTestServer"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass  # the request log below is what the tests read

    def log_request_line(self):
        with self.server.log_lock, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(f"{self.command} {self.path}\n")

    def served_file(self):
        """The file a request names, or None for anything outside the folder."""
        path = urllib.parse.urlsplit(self.path).path
        if not path.startswith(PREFIX):
            return None, None
        name = urllib.parse.unquote(path[len(PREFIX):])
        if not name or "/" in name or "\\" in name or name in (".", ".."):
            return None, None
        file = os.path.join(self.server.folder, name)
        return name, (file if os.path.isfile(file) else None)

    def answer(self, code, body, with_length=True):
        self.send_response(code)
        self.send_header("Content-Type", "application/octet-stream")
        if with_length:
            self.send_header("Content-Length", str(len(body)))
        else:
            # Without a length the connection's end is the only sure end.
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if self.command == "GET":
            self.wfile.write(body)

    def do_HEAD(self):
        self.log_request_line()
        head_status, omit_length = read_control(self.server.control_path)
        name, file = self.served_file()
        if name is not None and name in head_status:
            self.answer(head_status[name], b"")
        elif file is None:
            self.answer(404, b"")
        else:
            with open(file, "rb") as served:
                body = served.read()
            self.answer(200, body, with_length=not omit_length)

    def do_GET(self):
        self.log_request_line()
        name, file = self.served_file()
        if file is None:
            self.answer(404, b"not found\n")
            return
        with open(file, "rb") as served:
            self.answer(200, served.read())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--folder", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--control")
    args = parser.parse_args()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.folder = os.path.abspath(args.folder)
    server.log_path = args.log
    server.log_lock = threading.Lock()
    server.control_path = args.control

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)

    # Written whole under another name, then renamed: a reader never sees
    # half a number.
    port_file_part = args.port_file + ".part"
    with open(port_file_part, "w", encoding="ascii") as port_file:
        port_file.write(f"{server.server_address[1]}\n")
    os.replace(port_file_part, args.port_file)
    try:
        server.serve_forever()
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
