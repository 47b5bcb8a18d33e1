#!/usr/bin/env python3
"""A fake Ollama server for the integration and browser tests: the four endpoints the program
uses, with bodies shaped as a real server's. Started as `fake_ollama.py CONFIG.json [PORT]`;
the config names the version, the loaded and installed models and, per path, a misbehaviour:
"hang" (no answer for 60 s), "status500", "broken" (cut JSON), "trickle" (a byte a second),
"huge" (5 MiB of valid JSON), "short" (the body stops before its Content-Length) or
"wrongtypes" (numbers where texts belong and the reverse). The config is read again on every request, so a test changes
the server by rewriting it. Every request is appended to CONFIG.json.log as one JSON line with
its time, method, path and body. Listens on 127.0.0.1 only.

Copied to a PATH folder under the name `ollama`, it plays Ollama's own program: `ollama serve`
appends its arguments and whole environment as one JSON line to CONFIG.json.starts (the config
named by FAKE_OLLAMA_CONFIG), then serves on 11434."""
import json
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

if len(sys.argv) > 1 and sys.argv[1] == "serve":
    CONFIG = os.environ.get("FAKE_OLLAMA_CONFIG", "")
    PORT = 11434
    with open(CONFIG + ".starts", "a") as starts:
        starts.write(json.dumps({"args": sys.argv[1:], "env": dict(os.environ)}) + "\n")
else:
    CONFIG = sys.argv[1]
    PORT = int(sys.argv[2]) if len(sys.argv) > 2 else 11434


def config():
    try:
        with open(CONFIG) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the program stopped reading (a body over its limit)

    def handle_any(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        with open(CONFIG + ".log", "a") as log:
            log.write(json.dumps({"time": time.time(), "method": method, "path": self.path,
                                  "body": body}) + "\n")
        c = config()
        mode = c.get("modes", {}).get(self.path, "")
        if mode == "hang":
            time.sleep(60)
            return
        if mode == "status500":
            return self.answer(500, {"error": "boom"})
        if mode == "trickle":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            for _ in range(60):
                self.wfile.write(b" ")
                self.wfile.flush()
                time.sleep(1)
            return
        if mode == "huge":
            filler = [{"name": "m%d" % i, "model": "x" * 200, "size": i} for i in range(20000)]
            return self.answer(200, {"version": "0.5.7", "models": filler})
        if mode == "short":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b'{"version": "0.5.7", "models": []}')
            self.close_connection = True
            return
        if mode == "wrongtypes":
            return self.answer(200, {"version": 5, "models": "llama3.1:8b"})
        if mode == "broken":
            data = b'{"models": ['
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return
        if self.path == "/api/version":
            return self.answer(200, {"version": c.get("version", "0.5.7")})
        if self.path == "/api/ps":
            return self.answer(200, {"models": [
                {"name": m["name"], "model": m["name"], "size": m["size"], "size_vram": m.get("vram", 0),
                 "digest": "a80c4f17acd5", "expires_at": "2026-12-17T13:00:00Z",
                 "details": {"format": "gguf", "family": "llama"}} for m in c.get("loaded", [])]})
        if self.path == "/api/tags":
            return self.answer(200, {"models": [
                {"name": m["name"], "model": m["name"], "size": m["size"], "digest": "365c0bd3c000",
                 "modified_at": "2026-12-01T10:00:00Z",
                 "details": {"format": "gguf", "family": "llama", "parameter_size": m.get("params", ""),
                             "quantization_level": m.get("quant", "")}} for m in c.get("installed", [])]})
        if self.path == "/api/generate" and method == "POST":
            try:
                req = json.loads(body)
            except ValueError:
                req = {}
            name = req.get("model") if isinstance(req, dict) else None
            if name not in [m["name"] for m in c.get("installed", [])]:
                return self.answer(404, {"error": f"model '{name}' not found"})
            if "prompt" not in req:
                return self.answer(200, {"model": name, "created_at": "2026-12-17T12:00:00Z",
                                         "response": "", "done": True, "done_reason": "load"})
            return self.answer(200, {"model": name, "response": "Blue.", "done": True,
                                     "done_reason": "length", "prompt_eval_count": 26,
                                     "prompt_eval_duration": 130000000, "eval_count": 160,
                                     "eval_duration": 4000000000})
        return self.answer(404, {"error": "not found"})

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")


def main():
    try:
        server = ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
    except OSError as e:
        print(f"port {PORT} on 127.0.0.1 is taken: {e}", flush=True)
        sys.exit(3)
    server.daemon_threads = True
    print("ready", flush=True)
    server.serve_forever()


main()
