"""A fake IP-information service on loopback for the network tests: answers each GET with
what the test's answer(path) gives, (body, status), as JSON, and logs every request path and
the most requests it held at once (answers that are JSON). An answer may instead be a function given the request's
handler (to send anything, or nothing) and the service's `ended` event. Started on a thread
of its own and stopped with the test."""
import http.server
import json
import threading


class FakeInfoService(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, answer):
        self.paths = []
        self.now = 0
        self.most = 0
        self.ended = threading.Event()
        lock = threading.Lock()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with lock:
                    outer.paths.append(self.path)
                    outer.now += 1
                    outer.most = max(outer.most, outer.now)
                self.held = True
                try:
                    self.reply(answer(self.path))
                finally:
                    self.let_go()

            def let_go(self):
                """Counted as held no longer: before the answer's body is sent, so that the
                client's next request can't arrive while this one still counts."""
                if self.held:
                    self.held = False
                    with lock:
                        outer.now -= 1

            def reply(self, what):
                if callable(what):
                    what(self, outer.ended)
                    return
                body, status = what
                data = json.dumps(body).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.let_go()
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
        test.addCleanup(self.ended.set)
        return self

    def asked(self, address):
        return f"/{address}/json" in self.paths
