"""Songs for a real Mervo without the internet, for the window tests and the
by-hand figures: a local HTTPS host (a certificate authority made for the
run) stands in for the video service's media servers and serves fragmented
AAC tones made by ffmpeg, and rules for the fake yt-dlp resolve each song's
id to its address there. Mervo then fetches and serves the songs
through its real audio route.

    host = SongHost(folder)
    host.add_song("aaaaaaaaaaa", seconds=60)
    environment = host.environment(os.environ)   # for starting mervo
    ...
    host.close()
"""
import http.server
import json
import os
import ssl
import subprocess
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
fake_ytdlp = os.path.normpath(os.path.join(here, "..", "fakes", "yt-dlp"))


def _run(command, folder):
    subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    """A CA and a certificate for 127.0.0.1 signed by it; gives the paths
    (authority, certificate, key)."""
    with open(os.path.join(folder, "host.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _run(["openssl", "req", "-x509", *curve, "-days", "2", "-subj", "/CN=Mervo Test CA",
          "-keyout", "ca.key", "-out", "ca.pem"], folder)
    _run(["openssl", "req", *curve, "-subj", "/CN=127.0.0.1", "-keyout", "host.key", "-out", "host.csr"], folder)
    _run(["openssl", "x509", "-req", "-in", "host.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
          "-days", "2", "-extfile", "host.ext", "-out", "host.pem"], folder)
    return tuple(os.path.join(folder, name) for name in ("ca.pem", "host.pem", "host.key"))


def make_tone(path, seconds, frequency=440):
    """Fragmented AAC in the video service's own form: the index of its
    fragments (sidx) at the front, a fragment every ten seconds. A long
    tone repeats a minute of it, copied, which takes seconds to make."""
    host_form = ["-movflags", "+frag_keyframe+empty_moov+default_base_moof+global_sidx", "-frag_duration", "10000000"]
    if seconds > 600:
        minute = os.path.join(os.path.dirname(path), f"minute-{frequency}.m4a")
        make_tone(minute, 60, frequency)
        source = ["-stream_loop", str(seconds // 60 - 1), "-i", minute, "-c", "copy"]
    else:
        source = ["-f", "lavfi", "-i", f"sine=frequency={frequency}:duration={seconds}", "-c:a", "aac", "-b:a", "128k"]
    subprocess.run(["ffmpeg", "-v", "error", "-y", *source, *host_form, "-f", "mp4", path], check=True)


def byte_range(header, size):
    """(start, end) of a "bytes=<start>-[<end>]" header, end inclusive;
    None when there is none to honour."""
    if not header or not header.startswith("bytes=") or "," in header:
        return None
    first, _, last = header[len("bytes="):].partition("-")
    if not first.isdigit() or int(first) >= size:
        return None
    return int(first), min(int(last), size - 1) if last.isdigit() else size - 1


class SongHost:
    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.authority, certificate, key = make_certificates(folder)
        self.songs = {}  # path -> bytes
        self.rates = {}  # path -> bytes a second it is sent at; none: at once
        self.requests = []  # (path, Range header or None), in order of arrival
        self.rules = []
        self.rules_file = os.path.join(folder, "yt-dlp-rules.json")
        self.calls_file = os.path.join(folder, "yt-dlp-calls.log")
        self._lock = threading.Lock()
        host = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                with host._lock:
                    host.requests.append((self.path, self.headers.get("Range")))
                body = host.songs.get(self.path)
                if body is None:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                wanted = byte_range(self.headers.get("Range"), len(body))
                start, end = wanted or (0, len(body) - 1)
                self.send_response(206 if wanted else 200)
                self.send_header("Content-Type", "audio/mp4")
                self.send_header("Content-Length", str(end + 1 - start))
                if wanted:
                    self.send_header("Content-Range", f"bytes {start}-{end}/{len(body)}")
                self.end_headers()
                self._send(memoryview(body)[start:end + 1], host.rates.get(self.path, 0))

            def _send(self, body, bytes_per_second):
                """At the rate, in pieces of a tenth of a second, when one is set."""
                piece = max(bytes_per_second // 10, 1) if bytes_per_second else len(body)
                began = time.monotonic()
                try:
                    for at in range(0, len(body), piece):
                        if bytes_per_second:
                            time.sleep(max(0.0, began + at / bytes_per_second - time.monotonic()))
                        self.wfile.write(body[at:at + piece])
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                    pass

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        self._server.socket = context.wrap_socket(self._server.socket, server_side=True)
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        self._write_rules()

    def add_song(self, song_id, seconds=60, frequency=440, bytes_per_second=0):
        """Serves a tone for the song (at the rate, when given; byte ranges
        are honoured) and lets the fake yt-dlp resolve the id to it; gives
        the song's address on the host."""
        path = os.path.join(self.folder, f"tone-{seconds}-{frequency}.m4a")
        if not os.path.exists(path):
            make_tone(path, seconds, frequency)
        with open(path, "rb") as f:
            self.songs[f"/{song_id}.m4a"] = f.read()
        if bytes_per_second:
            self.rates[f"/{song_id}.m4a"] = bytes_per_second
        address = f"https://127.0.0.1:{self.port}/{song_id}.m4a"
        self.rules.insert(0, {"match": f"watch?v={song_id}", "stdout": address + "\n{}\n"})
        self._write_rules()
        return address

    def add_rule(self, rule, first=False):
        """Another answer of the fake yt-dlp (a search, say), after the songs',
        or before them (a download, whose command line names the song too)."""
        if first:
            self.rules.insert(0, rule)
        else:
            self.rules.append(rule)
        self._write_rules()

    def _write_rules(self):
        with open(self.rules_file, "w") as f:
            json.dump(self.rules, f)

    def environment(self, base):
        """The environment in which a started mervo resolves, fetches and
        trusts this host's songs."""
        return dict(base, YT_DLP_PATH=fake_ytdlp, FAKE_YTDLP_SCRIPT=self.rules_file, FAKE_YTDLP_LOG=self.calls_file,
                    MERVO_EXTRA_CA_CERTS=self.authority)

    def close(self):
        self._server.shutdown()
        self._server.server_close()
