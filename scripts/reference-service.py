#!/usr/bin/env python3
"""Parcelwright's reference web service: the update-check and feedback exchanges, over http and
https, for the tests and for anyone who wants to run the program against their own service.

    scripts/reference-service.py --http-port 8080 --https-port 8443 --tls-dir DIR \
        [--answers FILE] [--log FILE] [--bind 127.0.0.1]

--tls-dir holds cert.pem and key.pem; when they are missing a self-signed certificate for
localhost and 127.0.0.1 is made there with openssl (trust it with PARCELWRIGHT_CA_FILE=DIR/cert.pem).
A port of 0 lets the system choose. Once both ports listen, one line is printed on standard output:
    ready http=<port> https=<port>

--answers names a JSON file read again for every request, so a test can change the answers
between requests. Every key is optional:
    {
      "check":    {"version": "2.1", "url": "https://...", "result": "1", "important": "",
                   "line3": "...", "line5": "...",
                   "status": 200, "delay_ms": 0, "charset": "utf-8",
                   "error": "ERROR ...",        # answer this text instead
                   "body": "..."},              # answer exactly this text instead
      "feedback": {"body": "OK", "status": 200, "delay_ms": 0},
      "https":    {"check": {...}, "feedback": {...}},   # overrides for one scheme only
      "http":     {"check": {...}, "feedback": {...}}
    }
"delay_ms" holds the answer back (a slow or silent service); the request is logged before the
wait.

--log names a file that gets one JSON object per request, appended before the answer is sent:
    {"scheme": "https", "method": "POST", "path": "/php/check2.php",
     "headers": [["Host", "..."], ...], "content_type": "...", "body": "<raw body>",
     "fields": [["cmd", "check"], ...]}
"fields" are the form fields decoded from UTF-8, in the order sent.
"""

import argparse
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CHECK_PATH = "/php/check2.php"
FEEDBACK_PATH = "/php/feedback.php"

DEFAULT_CHECK = {
    "version": "2.0",
    "url": "https://www.meridux.invalid/download/parcelwright/",
    "line3": "<date>2026-01-01</date>",
    "result": "1",
    "line5": "<size>0</size>",
    "important": "",
    "status": 200,
    "delay_ms": 0,
    "charset": "utf-8",
}
DEFAULT_FEEDBACK = {"body": "OK", "status": 200, "delay_ms": 0, "charset": "utf-8"}

log_lock = threading.Lock()


def make_certificate(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    if os.path.exists(cert) and os.path.exists(key):
        return cert, key
    os.makedirs(folder, exist_ok=True)
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "2", "-subj", "/CN=localhost",
         "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
         "-keyout", key, "-out", cert],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def load_answers(path):
    if not path:
        return {}
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def settings_for(answers, scheme, exchange, defaults):
    merged = dict(defaults)
    merged.update(answers.get(exchange, {}))
    merged.update(answers.get(scheme, {}).get(exchange, {}))
    return merged


def check_answer(settings):
    if "body" in settings:
        return settings["body"]
    if "error" in settings:
        return settings["error"]
    lines = [
        "<version>%s</version>" % settings["version"],
        "<url>%s</url>" % settings["url"],
        settings["line3"],
        "<result>%s</result>" % settings["result"],
        settings["line5"],
        "<important>%s</important>" % settings["important"],
    ]
    return "\r\n".join(lines) + "\r\n"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ParcelwrightReference/1.0"

    def setup(self):
        super().setup()
        if self.server.scheme == "https":
            # The handshake runs here, on the request's own thread, so a client that never
            # finishes it holds up nobody else.
            self.request.do_handshake()

    def log_message(self, format, *args):  # quiet: the log file is the record
        pass

    def record(self, body):
        content_type = self.headers.get("Content-Type", "")
        try:
            fields = urllib.parse.parse_qsl(body.decode("ascii"), keep_blank_values=True,
                                            encoding="utf-8", errors="strict")
        except (UnicodeDecodeError, ValueError):
            fields = None
        entry = {
            "scheme": self.server.scheme,
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "content_type": content_type,
            "body": body.decode("latin-1"),
            "fields": fields,
        }
        if self.server.log_path:
            with log_lock, open(self.server.log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")
                f.flush()

    def answer(self, status, text, charset):
        data = text.encode(charset if charset else "utf-8")
        self.send_response(status)
        content_type = "text/plain"
        if charset:
            content_type += "; charset=" + charset
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        self.record(body)
        answers = load_answers(self.server.answers_path)
        scheme = self.server.scheme
        if self.path == CHECK_PATH:
            settings = settings_for(answers, scheme, "check", DEFAULT_CHECK)
            text = check_answer(settings)
        elif self.path == FEEDBACK_PATH:
            settings = settings_for(answers, scheme, "feedback", DEFAULT_FEEDBACK)
            text = settings["body"]
        else:
            self.answer(404, "Not Found", "utf-8")
            return
        delay = settings.get("delay_ms", 0)
        if delay:
            time.sleep(delay / 1000.0)
        self.answer(int(settings.get("status", 200)), text, settings.get("charset", "utf-8"))

    def do_GET(self):
        self.record(b"")
        self.answer(405, "Method Not Allowed", "utf-8")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, scheme, answers_path, log_path, context=None):
        super().__init__(address, Handler)
        self.scheme = scheme
        self.answers_path = answers_path
        self.log_path = log_path
        if context is not None:
            self.socket = context.wrap_socket(self.socket, server_side=True,
                                              do_handshake_on_connect=False)

    def handle_error(self, request, client_address):
        # Refused handshakes and clients that hang up are part of the tests.
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--http-port", type=int, required=True)
    parser.add_argument("--https-port", type=int, required=True)
    parser.add_argument("--tls-dir", required=True)
    parser.add_argument("--answers", default="")
    parser.add_argument("--log", default="")
    options = parser.parse_args()

    cert, key = make_certificate(options.tls_dir)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    http = Server((options.bind, options.http_port), "http", options.answers, options.log)
    https = Server((options.bind, options.https_port), "https", options.answers, options.log,
                   context)
    for server in (http, https):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready http=%d https=%d" % (http.server_address[1], https.server_address[1]),
          flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
