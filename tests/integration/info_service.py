"""A fake IP-information service on loopback for the network tests: answers each GET with
what the test's answer(path) gives, (body, status), as JSON, and logs every request path.
Started on a thread of its own and stopped with the test."""
import http.server
import json
import threading


class FakeInfoService(http.server.ThreadingHTTPServer):
    def __init__(self, answer):
        self.paths = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.paths.append(self.path)
                body, status = answer(self.path)
                data = json.dumps(body).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}"

    def start_for(self, test):
        """Serves until test ends."""
        threading.Thread(target=self.serve_forever, daemon=True).start()
        test.addCleanup(self.server_close)
        test.addCleanup(self.shutdown)
        return self
