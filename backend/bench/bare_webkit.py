"""One turn of a bare audio element in a plain WebKitGTK view, the same
engine as the gtk window's without Mervo: window-seek's reference. Run
with the system's Python (its GObject bindings) on a display:

    bare_webkit.py SRC TURN_SCRIPT_FILE

Prints the turn script's result as JSON."""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

source, script_file = sys.argv[1], sys.argv[2]
with open(script_file) as f:
    turn = f.read()
view = WebKit2.WebView()
window = Gtk.Window()
window.add(view)
window.show_all()


def finished(view, result):
    try:
        print(view.call_async_javascript_function_finish(result).to_json(0))
    except GLib.Error as error:
        print(json.dumps(str(error)))
    Gtk.main_quit()


def loaded(view, event):
    if event == WebKit2.LoadEvent.FINISHED:
        body = "return await new Promise(done => { const args = [source, done]; (function () {" + turn + "}).apply(null, args); });"
        arguments = GLib.Variant("a{sv}", {"source": GLib.Variant("s", source)})
        view.call_async_javascript_function(body, -1, arguments, None, None, None, finished)


view.connect("load-changed", loaded)
view.load_html("<p>reference</p>", "http://127.0.0.1/")
Gtk.main()
