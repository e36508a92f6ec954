"""Mervo's real gtk window driven through WebKitWebDriver, for the window
tests and the by-hand figures. Needs a display (run under xvfb-run).

    window = MervoWindow(mervo, environment)
    window.open()                  # starts Mervo, waits for the main frame
    window.script("return location.origin")
    window.play("aaaaaaaaaaa")     # an audio element on the audio route
    window.close()                 # closes the window, waits for Mervo to end
    window.quit()                  # closes the window if open, ends the driver
"""
import base64
import json
import socket
import subprocess
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(condition, seconds=30):
    """Asks again until the condition holds or the time is up; gives its last answer."""
    give_up = time.monotonic() + seconds
    while True:
        answer = condition()
        if answer or time.monotonic() > give_up:
            return answer
        time.sleep(0.1)


def port_is_closed(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return False
    except OSError:
        return True


# Plays a song the way the player does: the token is exchanged for the audio
# route's cookie, then one audio element is pointed at /audio/<id>. With a
# position, the element seeks there before it plays.
PLAY_SCRIPT = """
    const [song, position, done] = arguments;
    fetch('/session', {method: 'POST', headers: {'X-Mervo-Token': sessionStorage.getItem('mervo.token') ?? ''}})
      .then(() => {
        const audio = window.mervoAudio ??= new Audio();
        const start = () => audio.play().then(() => done('playing'), error => done(String(error)));
        audio.preload = 'metadata';
        audio.onerror = () => done('error ' + audio.error.code);
        audio.onloadedmetadata = position === null ? null : () => { audio.currentTime = position; };
        audio.onseeked = position === null ? null : () => { audio.onseeked = null; start(); };
        audio.src = '/audio/' + song;
        if (position === null) start();
      });
"""

# Calls a bound operation the way the page's wrappers do.
CALL_SCRIPT = """
    const [operation, args, done] = arguments;
    fetch('/rpc/' + operation, {method: 'POST', headers: {'X-Mervo-Token': sessionStorage.getItem('mervo.token') ?? '',
          'Content-Type': 'application/json'}, body: JSON.stringify(args)})
      .then(r => r.text().then(t => done(r.status + ' ' + t)), e => done('error ' + e));
"""


class MervoWindow:
    def __init__(self, mervo, environment):
        self.mervo = mervo
        self.session = None
        self.port = free_port()
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, env=environment)
        if not wait_until(lambda: not port_is_closed(self.port), 10):
            self.driver.kill()
            raise RuntimeError("WebKitWebDriver did not start")

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=60) as answer:
                return json.load(answer)["value"]
        except urllib.error.HTTPError as error:
            return json.load(error)["value"]

    def open(self):
        """Starts Mervo's window; true once the page has booted to its main frame."""
        answer = self.request("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": self.mervo, "args": ["--shell", "gtk", "--automation"]}}}})
        if "sessionId" not in answer:
            raise RuntimeError(f"no session: {answer}")
        self.session = answer["sessionId"]
        # The main frame shows once the library and the tool check answered.
        return wait_until(lambda: self.script("return !!document.querySelector('aside[aria-label=Library]')") is True)

    def script(self, body, *args, asynchronous=False):
        kind = "async" if asynchronous else "sync"
        return self.request("POST", f"/session/{self.session}/execute/{kind}", {"script": body, "args": list(args)})

    def play(self, song, position=None):
        """"playing", or why the song did not start."""
        return self.script(PLAY_SCRIPT, song, position, asynchronous=True)

    def call(self, operation, *args):
        """"<status> <answer text>" of a bound operation called from the page."""
        return self.script(CALL_SCRIPT, operation, list(args), asynchronous=True)

    def screenshot(self, path):
        """Keeps a picture of the page as the window shows it."""
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.request("GET", f"/session/{self.session}/screenshot")))

    def close(self):
        """Closes the window; true once its Mervo no longer serves the page."""
        port = int(self.script("return location.port"))
        self.request("DELETE", f"/session/{self.session}")
        self.session = None
        return wait_until(lambda: port_is_closed(port))

    def quit(self):
        """Ends the driver, closing the window first while it is open. A
        driver ended before its window has closed can leave that Mervo
        running on its own, still playing, into the next check."""
        try:
            if self.session:
                self.close()
        finally:
            self.driver.terminate()
            self.driver.wait(10)
