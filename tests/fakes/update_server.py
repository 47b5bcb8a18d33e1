"""A release server on loopback for the update tests: HTTPS with a certificate authority
and a certificate for `localhost` made here with openssl, answering each path as the test
asks (bytes, a status, a redirect, a body cut short, or nothing at all), and logging every
request. Also makes Ed25519 signing keys with openssl and release archives."""
import http.server
import os
import socketserver
import ssl
import subprocess
import threading
import zipfile


def run(*args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


def make_tls(folder):
    """A CA and a server certificate for the DNS name localhost, signed by it. Returns
    (ca_file, cert_file, key_file)."""
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, cert = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "server.ext")
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
        "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Quorvane test CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", key, "-out", csr, "-subj", "/CN=localhost")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
        "-out", cert, "-days", "2", "-extfile", ext)
    return ca, cert, key


class SigningKey:
    """An Ed25519 key pair made by openssl; signs the way scripts/sign-manifest does."""

    def __init__(self, folder, name="release"):
        self.path = os.path.join(folder, name + ".pem")
        run("openssl", "genpkey", "-algorithm", "ed25519", "-out", self.path)
        der = subprocess.run(["openssl", "pkey", "-in", self.path, "-pubout", "-outform", "DER"],
                             check=True, capture_output=True).stdout
        self.public_hex = der[-32:].hex()
        self.folder = folder

    def sign_hex(self, data):
        src = os.path.join(self.folder, "to-sign")
        out = os.path.join(self.folder, "signature")
        with open(src, "wb") as f:
            f.write(data)
        script = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "sign-manifest")
        run(script, self.path, src, out)
        with open(out) as f:
            return f.read()


def make_zip(path, entries, compress=zipfile.ZIP_DEFLATED):
    """entries: (name, bytes) pairs, written in order."""
    with zipfile.ZipFile(path, "w", compress, compresslevel=1) as z:
        for name, data in entries:
            z.writestr(name, data)


class Answer:
    def __init__(self, status=200, body=b"", location=None, cut_after=None, hang=False):
        self.status, self.body, self.location = status, body, location
        self.cut_after = cut_after  # send the full length header, then only this many bytes
        self.hang = hang            # accept and never answer


class UpdateServer:
    def __init__(self, folder, files=None):
        self.ca, cert, key = make_tls(folder)
        self.files = files  # a folder whose files answer the paths not set
        self.answers = {}
        self.log = []
        self.lock = threading.Lock()
        self.release_hang = threading.Event()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                with server.lock:
                    server.log.append((self.path, dict(self.headers)))
                    a = server.answers.get(self.path)
                if a is None and server.files:
                    a = server.file_answer(self.path)
                if a is None:
                    a = Answer(404, b"not here")
                if a.hang:
                    server.release_hang.wait(120)
                    return
                self.send_response(a.status)
                if a.location:
                    self.send_header("Location", a.location)
                self.send_header("Content-Length", str(len(a.body)))
                self.end_headers()
                try:
                    self.wfile.write(a.body if a.cut_after is None else a.body[:a.cut_after])
                    self.wfile.flush()
                except OSError:
                    return
                if a.cut_after is not None:
                    self.close_connection = True

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.httpd = Server(("127.0.0.1", 0), Handler)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        self.httpd.socket = ctx.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        self.base = f"https://localhost:{self.port}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def file_answer(self, path):
        name = path.lstrip("/").split("?")[0]
        full = os.path.realpath(os.path.join(self.files, name))
        if not full.startswith(os.path.realpath(self.files) + os.sep) or not os.path.isfile(full):
            return None
        with open(full, "rb") as f:
            return Answer(200, f.read())

    def set(self, path, answer):
        with self.lock:
            self.answers[path] = answer

    def requests(self, path=None):
        with self.lock:
            return [p for p, _ in self.log if path is None or p == path]

    def close(self):
        self.release_hang.set()
        self.httpd.shutdown()
        self.httpd.server_close()


if __name__ == "__main__":
    # For tests in other languages: serves the files under FOLDER/www, prints one JSON line
    # with the address and the CA file, and ends when its standard input closes.
    import json
    import sys
    folder = sys.argv[1]
    www = os.path.join(folder, "www")
    os.makedirs(www, exist_ok=True)
    server = UpdateServer(folder, files=www)
    print(json.dumps({"base": server.base, "ca": server.ca, "www": www}), flush=True)
    sys.stdin.read()
    server.close()
