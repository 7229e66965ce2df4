"""What the stand-ins of outside services share: they serve HTTP on
127.0.0.1 only, on a free port that they write into a file for whoever
started them, until they are stopped."""
import os
from http.server import ThreadingHTTPServer


def read_env(path):
    """The KEY=value lines of a fixture's .env file."""
    values = {}
    with open(path, encoding="utf-8") as env:
        for line in env:
            key, _, value = line.strip().partition("=")
            if key:
                values[key] = value
    return values


def send(handler, status, data, content_type="text/html; charset=UTF-8"):
    """Answers a request of handler with status and the bytes data."""
    handler.send_response(status)
    handler.send_header("Content-Type", content_type)
    handler.send_header("Content-Length", str(len(data)))
    handler.end_headers()
    handler.wfile.write(data)


def serve(handler_class, ready_path):
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler_class)
    server.daemon_threads = True
    with open(ready_path + ".tmp", "w") as ready:
        ready.write("%d\n" % server.server_address[1])
    os.replace(ready_path + ".tmp", ready_path)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
