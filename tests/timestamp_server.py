#!/usr/bin/env python3
"""An RFC 3161 timestamp authority for one test run, on 127.0.0.1 alone.

Each POSTed query is answered by `openssl ts -reply` with the authority's
configuration, its key and certificate (throwaway_keys.sh makes them).
The server writes the port it listens on to PORT_FILE, then answers at
most MAX_QUERIES queries and stops by itself after LIFETIME seconds,
whether or not its caller ends it first.

usage: timestamp_server.py OPENSSL_TS_CONFIG PORT_FILE [LIFETIME [MAX_QUERIES]]
"""
import http.server
import os
import subprocess
import sys
import tempfile
import time


def main():
    config, port_file = sys.argv[1], sys.argv[2]
    lifetime = float(sys.argv[3]) if len(sys.argv) > 3 else 300
    max_queries = int(sys.argv[4]) if len(sys.argv) > 4 else 100
    deadline = time.monotonic() + lifetime

    class TimestampQuery(http.server.BaseHTTPRequestHandler):
        timeout = 10  # a client that stops sending holds the server no longer

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            if not 0 < length <= 65536:
                self.send_error(400, "a timestamp query of 1 to 65536 bytes")
                return
            query = self.rfile.read(length)
            with tempfile.TemporaryDirectory() as scratch:
                query_file = os.path.join(scratch, "query.tsq")
                reply_file = os.path.join(scratch, "reply.tsr")
                with open(query_file, "wb") as out:
                    out.write(query)
                answered = subprocess.run(
                    ["openssl", "ts", "-reply", "-config", config,
                     "-queryfile", query_file, "-out", reply_file],
                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
                if answered.returncode != 0:
                    sys.stderr.write(answered.stderr.decode(errors="replace"))
                    self.send_error(500, "openssl ts -reply failed")
                    return
                with open(reply_file, "rb") as reply:
                    body = reply.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, format, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), TimestampQuery)
    with open(port_file + ".tmp", "w") as out:
        out.write("%d\n" % server.server_address[1])
    os.rename(port_file + ".tmp", port_file)
    for _ in range(max_queries):
        left = deadline - time.monotonic()
        if left <= 0:
            break
        server.timeout = left
        server.handle_request()
    server.server_close()


if __name__ == "__main__":
    main()
