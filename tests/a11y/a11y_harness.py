#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Reads the running application's accessibility tree over AT-SPI, view by view, the way a
screen reader does, and holds it against what the window paints.

For each view it drives the application to (by AT-SPI actions, against the stand-in service so
that views have data), it checks that
  - every interactive element (focusable, or with an action such as Press) has a role and a
    name, and an element that can be pressed has a role that says so (not a bare filler);
  - every text the view paints is readable through the tree: an accessible object that covers
    the place where the text is painted carries its words and numbers (in its name, description,
    text or value). Texts with digits are "figures": "$6,129.12" is read if some object there
    says 6,129.12, so "S&P 500, $6,129.12, up 28.59, plus 0.47 percent" reads four figures.
and prints, per view, the interactive elements and how many have a role and a name, and the
figures and texts shown against those readable.

What is painted comes from the probe program (a11y_probe.cpp), which is the application itself
plus a D-Bus method that records the text each visible widget paints, with its place.

Failures are counted per view and kind; tests/a11y/known_gaps.txt may allow a number of them
for a view, with the reason (a view not built yet, a known fault being fixed). More failures than
allowed fails the run; fewer prints a note to lower the number.

Run through run_harness.sh, which provides the private network and session bus.
"""

import argparse
import fcntl
import json
import os
import re
import shutil
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROBE_NAME = "com.veltroa.A11yProbe"
SEARCH_FIELD = "Search symbol or company"
MARKET_TIME = 1750093200  # a Monday, 13:00 in New York

# Every view and how a user gets there. "nav" presses a button of the navigation column or the
# account block by its name; "search" types into the search field and presses the first match;
# "open" presses the first thing in the view whose name has at least that many words (a
# headline). Views that are added later are reached the same way and checked automatically.
VIEWS = [
    {"label": "home", "route": "home", "steps": [["nav", "Markets"]]},
    # The search list open over the markets view; typing ends with the list emptied again.
    {"label": "search list", "route": "home", "steps": [["nav", "Markets"], ["type", "AA"]],
     "after": [["type", ""]], "frame_only": True},
    {"label": "quote", "route": "quote", "steps": [["search", "AAPL"]]},
    {"label": "news", "route": "news", "steps": [["nav", "News"]]},
    {"label": "newsArticle", "route": "newsArticle", "steps": [["nav", "News"], ["open", 4]]},
    {"label": "watchlist", "route": "watchlist", "steps": [["nav", "Watchlist"]]},
    {"label": "portfolio", "route": "portfolio", "steps": [["nav", "Portfolio"]]},
    {"label": "alerts", "route": "alerts", "steps": [["nav", "Alerts"]]},
    {"label": "download", "route": "download", "steps": [["nav", "Get the app"]]},
    {"label": "settings", "route": "settings", "steps": [["nav", "Settings"]]},
    {"label": "signin", "route": "signin", "steps": [["nav", "Sign in"]]},
    {"label": "register", "route": "register", "steps": [["nav", "Register"]]},
    # After registering through the registration view, by AT-SPI as well.
    {"label": "watchlist+account", "route": "watchlist", "signed_in": True, "steps": [["nav", "Watchlist"]]},
    {"label": "portfolio+account", "route": "portfolio", "signed_in": True, "steps": [["nav", "Portfolio"]]},
]

CHECKS = ("unreachable", "nameless", "figures", "texts")
NAVIGATION = {"Markets", "News", "Watchlist", "Portfolio", "Alerts", "Get the app", "Settings", "Sign in", "Register"}
# Actions that only move the focus do not make an element something to operate.
FOCUS_ACTIONS = {"setfocus"}
# Roles that say nothing about what an element does.
BARE_ROLES = {"unknown", "invalid", "filler", "panel", "redundant object"}


def log(*parts):
    print(*parts, flush=True)


# ---------------------------------------------------------------------------------------------
# The headless session: loopback, Xvfb, keyring, AT-SPI bus, stand-in service, the probe.

def loopback_up():
    """In a fresh network namespace the loopback interface starts down."""
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        request = struct.pack("16sh", b"lo", 0)
        flags = struct.unpack("16sh", fcntl.ioctl(sock, siocgifflags, request))[1]
        fcntl.ioctl(sock, siocsifflags, struct.pack("16sh", b"lo", flags | iff_up))


class Session:
    def __init__(self, probe, service):
        self.probe_path = probe
        self.service_path = service
        self.processes = []
        self.scratch = tempfile.mkdtemp(prefix="veltroa-a11y-")

    def start(self, name, argv, **kwargs):
        process = subprocess.Popen(argv, **kwargs)
        self.processes.append((name, process))
        return process

    def __enter__(self):
        env = os.environ
        for folder in ("home", "data", "config", "cache"):
            os.makedirs(os.path.join(self.scratch, folder))
        runtime = os.path.join(self.scratch, "runtime")
        os.makedirs(runtime, mode=0o700)
        env.update(HOME=os.path.join(self.scratch, "home"), XDG_DATA_HOME=os.path.join(self.scratch, "data"),
                   XDG_CONFIG_HOME=os.path.join(self.scratch, "config"),
                   XDG_CACHE_HOME=os.path.join(self.scratch, "cache"), XDG_RUNTIME_DIR=runtime)
        if env.get("VELTROA_A11Y_NETWORK") == "private":
            loopback_up()

        read_end, write_end = os.pipe()
        self.start("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
                            "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        env["DISPLAY"] = ":" + number

        # The real Secret Service, unlocked, as a signed-in desktop has it.
        keyring = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets", "--daemonize"],
                                 input=b"veltroa-a11y", capture_output=True, check=True)
        for line in keyring.stdout.decode().split():
            key, _, value = line.partition("=")
            if key:
                env[key] = value

        self.start("at-spi-bus-launcher", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                   stderr=subprocess.DEVNULL)
        # The application asks for the accessibility bus once, as it starts: it must be there.
        wait_for(accessibility_bus_ready, 30, "the accessibility bus")

        service_log = open(os.path.join(self.scratch, "devservice.log"), "w+")
        # A fixed market moment, so every run reads the same figures.
        self.start("veltroa-devservice", [self.service_path, "--port", "3000", "--seed", "1",
                                          "--time", str(MARKET_TIME)],
                   stdout=service_log, stderr=subprocess.STDOUT)
        wait_for(lambda: "listening on" in open(service_log.name).read(), 20, "the stand-in service to listen "
                 "(is port 3000 taken?)")

        store_folder = os.path.join(env["XDG_DATA_HOME"], "com.veltroa.app")
        os.makedirs(store_folder)
        with sqlite3.connect(os.path.join(store_folder, "store.sqlite3")) as store:
            store.execute("CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)")
            store.execute("INSERT INTO kv(key, value) VALUES ('tarvane:settings', ?)",
                          (json.dumps({"apiBase": "http://localhost:3000", "refreshSeconds": 30},
                                      separators=(",", ":")),))

        probe_env = dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        self.start("veltroa-a11y-probe", [self.probe_path], env=probe_env)
        return self

    def __exit__(self, *exc):
        for name, process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.scratch, ignore_errors=True)
        return False


def accessibility_bus_ready():
    answer = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                             "org.a11y.Bus.GetAddress"], capture_output=True)
    return answer.returncode == 0 and b"unix:" in answer.stdout


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise RuntimeError("timed out waiting for " + what)


# ---------------------------------------------------------------------------------------------
# Reading the tree, straight over D-Bus: every call of one level of the tree is sent before any
# answer is awaited, which reads a view of several hundred objects in well under a second.

ACCESSIBLE = "org.a11y.atspi.Accessible"
PROPERTIES = "org.freedesktop.DBus.Properties"
ROOT_PATH = "/org/a11y/atspi/accessible/root"
STATE_FOCUSABLE, STATE_SHOWING, STATE_VISIBLE = 11, 25, 30
COORDS_SCREEN = 0


def has_state(states, state):
    return bool(states[state // 32] & (1 << (state % 32)))


class Tree:
    """One reading of the application's accessibility tree: every object that is not hidden,
    in document order, with what a screen reader can get from it."""

    def __init__(self, nodes):
        self.nodes = nodes

    def find(self, predicate):
        return next((node for node in self.nodes if predicate(node)), None)


class Atspi:
    def __init__(self, session_bus):
        from gi.repository import Gio, GLib
        self.gio, self.glib = Gio, GLib
        address = session_bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                        GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 20000, None).unpack()[0]
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        self.loop = GLib.MainLoop()

    def batch(self, calls):
        """Sends every (object, interface, method, arguments) call, then waits for all answers.
        An answer is the unpacked reply, or None when the call failed (the object went away)."""
        results = [None] * len(calls)
        pending = [len(calls)]

        def done(connection, result, index):
            try:
                results[index] = connection.call_finish(result).unpack()
            except self.glib.Error:
                pass
            pending[0] -= 1
            if pending[0] == 0:
                self.loop.quit()

        for index, ((bus_name, path), interface, method, arguments) in enumerate(calls):
            self.bus.call(bus_name, path, interface, method, arguments, None, self.gio.DBusCallFlags.NONE, 30000,
                          None, done, index)
        if calls:
            self.loop.run()
        return results

    def call(self, ref, interface, method, arguments=None):
        answer = self.batch([(ref, interface, method, arguments)])[0]
        if answer is None:
            raise RuntimeError("%s.%s failed on %s" % (interface, method, ref[1]))
        return answer

    def applications(self):
        registry = ("org.a11y.atspi.Registry", ROOT_PATH)
        children = self.call(registry, ACCESSIBLE, "GetChildren")[0]
        names = self.batch([(ref, PROPERTIES, "Get", self.glib.Variant("(ss)", (ACCESSIBLE, "Name")))
                            for ref in children])
        return [(ref, name[0] if name else "") for ref, name in zip(children, names)]

    def read_tree(self, root, into_content=True):
        nodes = []
        frontier = [(root, "frame", ())]
        while frontier:
            basics = []
            for ref, _, _ in frontier:
                basics += [(ref, ACCESSIBLE, "GetState", None), (ref, ACCESSIBLE, "GetInterfaces", None),
                           (ref, ACCESSIBLE, "GetRoleName", None), (ref, ACCESSIBLE, "GetChildren", None),
                           (ref, PROPERTIES, "Get", self.glib.Variant("(ss)", (ACCESSIBLE, "Name"))),
                           (ref, PROPERTIES, "Get", self.glib.Variant("(ss)", (ACCESSIBLE, "Description")))]
            answers = self.batch(basics)
            level = []
            for position, (ref, area, order) in enumerate(frontier):
                state, interfaces, role, children, name, description = answers[6 * position:6 * position + 6]
                if None in (state, interfaces, role, children):
                    continue
                states = state[0]
                if not has_state(states, STATE_VISIBLE):
                    continue
                name = (name[0] if name else "").strip()
                node = {"ref": ref, "role": role[0], "name": name,
                        "description": (description[0] if description else "").strip(),
                        "focusable": has_state(states, STATE_FOCUSABLE), "showing": has_state(states, STATE_SHOWING),
                        "interfaces": set(i.rsplit(".", 1)[-1] for i in interfaces[0]), "actions": [], "text": "",
                        "value": "", "extents": None, "area": area, "order": order, "children": children[0]}
                level.append(node)
            details = []
            for index, node in enumerate(level):
                ref = node["ref"]
                if "Component" in node["interfaces"]:
                    details.append((index, "extents", (ref, "org.a11y.atspi.Component", "GetExtents",
                                                       self.glib.Variant("(u)", (COORDS_SCREEN,)))))
                if "Action" in node["interfaces"]:
                    details.append((index, "actions", (ref, "org.a11y.atspi.Action", "GetActions", None)))
                if "Text" in node["interfaces"]:
                    details.append((index, "text", (ref, "org.a11y.atspi.Text", "GetText",
                                                    self.glib.Variant("(ii)", (0, -1)))))
                if "Value" in node["interfaces"]:
                    details.append((index, "value", (ref, PROPERTIES, "Get",
                                                     self.glib.Variant("(ss)", ("org.a11y.atspi.Value",
                                                                                "CurrentValue")))))
            answers = self.batch([call for _, _, call in details])
            for (index, kind, _), answer in zip(details, answers):
                if answer is None:
                    continue
                node = level[index]
                if kind == "extents":
                    node["extents"] = tuple(answer[0])
                elif kind == "actions":
                    node["actions"] = [action[0] for action in answer[0]]
                elif kind == "text":
                    node["text"] = answer[0] or ""
                else:
                    node["value"] = str(answer[0])
            nodes += level
            frontier = []
            for node in level:
                # The frame's scroll area named "Content" holds the view.
                holds_view = node["area"] == "frame" and node["name"] == "Content"
                if holds_view and not into_content:
                    continue
                area = "content" if holds_view else node["area"]
                frontier += [(tuple(child), area, node["order"] + (i,)) for i, child in enumerate(node["children"])]
        nodes.sort(key=lambda node: node["order"])
        return Tree(nodes)


def is_interactive(node):
    return node["focusable"] or any(a.lower() not in FOCUS_ACTIONS for a in node["actions"])


def can_be_pressed(node):
    return any(a.lower() not in FOCUS_ACTIONS for a in node["actions"])


def naming_fault(node):
    """Why a screen reader cannot tell what this interactive element is, or None."""
    if not node["name"]:
        return "no name"
    if node["role"] in ("unknown", "invalid"):
        return "no role"
    if can_be_pressed(node) and node["role"] in BARE_ROLES:
        return "role '%s' does not say it can be pressed" % node["role"]
    return None


# ---------------------------------------------------------------------------------------------
# Painted texts against readable ones

NUMBER = re.compile(r"\d[\d,.:]*")
WORD = re.compile(r"[^\W\d_]+")


def numbers_in(text):
    return [n.rstrip(".,:").replace(",", "") for n in NUMBER.findall(text)]


def words_in(text):
    return [w.casefold() for w in WORD.findall(text)]


def covering(tree, x, y):
    """The objects whose place contains the point, innermost last."""
    found = []
    for node in tree.nodes:
        box = node["extents"]
        if box and box[2] > 0 and box[3] > 0 and box[0] <= x < box[0] + box[2] and box[1] <= y < box[1] + box[3]:
            found.append(node)
    return found


def unread_parts(text, nodes):
    """The numbers and words of a painted text that none of the objects there carries."""
    spoken = " ".join(" ".join((n["name"], n["description"], n["text"], n["value"])) for n in nodes)
    spoken_numbers = set(numbers_in(spoken))
    spoken_words = set(words_in(spoken))
    # A text cut with an ellipsis shows only the start of its last word or number.
    ends_cut = text.rstrip().endswith("\u2026")
    numbers = numbers_in(text)
    cut_number = ends_cut and numbers and re.search(r"\d[\d,.:]*\u2026\s*$", text)
    missing = [n for index, n in enumerate(numbers)
               if n not in spoken_numbers
               and not (cut_number and index == len(numbers) - 1
                        and any(s.startswith(n) for s in spoken_numbers))]
    words = [w for w in words_in(text) if len(w) > 1]
    cut = ends_cut and words and not cut_number
    for index, word in enumerate(words):
        if word in spoken_words:
            continue
        if cut and index == len(words) - 1 and any(s.startswith(word) for s in spoken_words):
            continue
        missing.append(word)
    return missing


def describe_widget(snapshot, index):
    widget = snapshot["widgets"][index]
    return "%s%s" % (widget["class"], ' "%s"' % widget["name"] if widget["name"] else "")


def widget_at(snapshot, box, area):
    """The painted widget that has exactly this place, else the smallest that holds it."""
    x, y, w, h = box
    best = None
    for index, widget in enumerate(snapshot["widgets"]):
        if widget["area"] != area:
            continue
        if (round(widget["x"]), round(widget["y"]), round(widget["w"]), round(widget["h"])) == (x, y, w, h):
            return describe_widget(snapshot, index)
        if widget["x"] <= x and widget["y"] <= y and widget["x"] + widget["w"] >= x + w and \
                widget["y"] + widget["h"] >= y + h:
            if best is None or widget["w"] * widget["h"] < snapshot["widgets"][best]["w"] * snapshot["widgets"][best]["h"]:
                best = index
    return describe_widget(snapshot, best) if best is not None else "?"


def check_area(tree, snapshot, area):
    """The counts and the failures of one area (the view's content, or the frame around it)."""
    result = {"interactive": 0, "named": 0, "figures": 0, "figures_read": 0, "texts": 0, "texts_read": 0,
              "failures": {check: [] for check in CHECKS}}
    for node in tree.nodes:
        if node["area"] != area or not is_interactive(node):
            continue
        result["interactive"] += 1
        fault = naming_fault(node)
        if fault is None:
            result["named"] += 1
            continue
        where = node["extents"] or (0, 0, 0, 0)
        result["failures"]["nameless"].append(
            "%s %r at %d,%d %dx%d (%s): %s" % (node["role"], node["name"], *where, widget_at(snapshot, where, area),
                                               fault))
    seen = set()
    for text in snapshot["texts"]:
        if text["area"] != area:
            continue
        content = text["text"].strip()
        if not numbers_in(content) and not [w for w in words_in(content) if len(w) > 1]:
            continue  # separators, dashes for missing values, symbols
        key = (content, round(text["x"]), round(text["y"]))
        if key in seen:
            continue
        seen.add(key)
        kind = "figures" if numbers_in(content) else "texts"
        result[kind] += 1
        x = text["x"] + min(text["w"], 4)
        y = text["y"] + text["h"] / 2
        missing = unread_parts(content, covering(tree, x, y))
        if not missing:
            result[kind + "_read"] += 1
            continue
        result["failures"][kind].append("%r at %d,%d in %s: nothing there reads %s" % (
            content, text["x"], text["y"], describe_widget(snapshot, text["widget"]), ", ".join(missing)))
    return result


# ---------------------------------------------------------------------------------------------
# Driving the application

class Application:
    def __init__(self):
        from gi.repository import Gio, GLib
        self.gio, self.glib = Gio, GLib
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.atspi = None
        self.window = None

    def snapshot(self):
        answer = self.bus.call_sync(PROBE_NAME, "/probe", PROBE_NAME, "Snapshot", None,
                                    self.glib.VariantType("(s)"), self.gio.DBusCallFlags.NONE, 20000, None)
        return json.loads(answer.unpack()[0])

    def connect(self):
        def found():
            try:
                if self.atspi is None:
                    self.atspi = Atspi(self.bus)
                for ref, name in self.atspi.applications():
                    if name == "Veltroa":
                        windows = self.atspi.call(tuple(ref), ACCESSIBLE, "GetChildren")[0]
                        if windows:
                            self.window = tuple(windows[0])
                            return True
            except Exception:
                pass
            return False

        wait_for(found, 60, "the application on the AT-SPI bus")

        def probing():
            try:
                self.snapshot()
                return True
            except Exception:
                return False

        wait_for(probing, 60, "the probe on the session bus")

    def tree(self, into_content=True):
        return self.atspi.read_tree(self.window, into_content)

    def route(self):
        return self.snapshot()["route"]

    def settle(self, route):
        """Waits for the route, then until what is painted stops changing (data has come)."""
        wait_for(lambda: self.route() == route, 15, "the route " + route)
        time.sleep(1.0)
        previous = None
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            texts = [t["text"] for t in self.snapshot()["texts"]]
            if texts == previous:
                break
            previous = texts
            time.sleep(0.7)

    def press(self, node):
        for index, action in enumerate(node["actions"]):
            if action.lower() not in FOCUS_ACTIONS:
                self.atspi.call(node["ref"], "org.a11y.atspi.Action", "DoAction", self.glib.Variant("(i)", (index,)))
                return
        raise RuntimeError("%s %r cannot be pressed" % (node["role"], node["name"]))

    def press_named(self, name, area="frame"):
        node = self.tree(into_content=area != "frame").find(
            lambda n: n["area"] == area and n["name"] == name and can_be_pressed(n) and n["showing"])
        if node is None:
            raise RuntimeError("no %r to press" % name)
        self.press(node)

    def type_into(self, node, text):
        self.atspi.call(node["ref"], "org.a11y.atspi.Component", "GrabFocus")
        self.atspi.call(node["ref"], "org.a11y.atspi.EditableText", "SetTextContents", self.glib.Variant("(s)", (text,)))

    def type_search(self, query):
        """Types into the search field; returns the first match listed, or None for no query."""
        field = self.tree(into_content=False).find(
            lambda n: n["name"] == SEARCH_FIELD and "EditableText" in n["interfaces"])
        if field is None:
            raise RuntimeError("no search field")
        self.type_into(field, query)
        match = []

        def listed():
            node = self.tree(into_content=False).find(
                lambda n: n["area"] == "frame" and n["name"].upper().startswith(query.upper())
                and n["role"] == "push button" and n["showing"] and n["name"] not in NAVIGATION)
            match[:] = [node] if node else []
            return bool(node)

        if not query:
            wait_for(lambda: not listed(), 15, "the search list to close")
            return None
        wait_for(listed, 15, "a search result for " + query)
        return match[0]

    def search(self, query):
        self.press(self.type_search(query))

    def open_in_content(self, min_words):
        node = self.tree().find(lambda n: n["area"] == "content" and can_be_pressed(n) and n["showing"]
                                and len(n["name"].split()) >= min_words)
        if node is None:
            raise RuntimeError("nothing in the view with a name of %d or more words to open" % min_words)
        self.press(node)

    def register(self):
        """Creates an account through the registration view, as a user of a screen reader would."""
        self.press_named("Register")
        self.settle("register")
        tree = self.tree()
        values = {"Name (optional)": "Ada Reader", "Email": "reader-%d@example.com" % os.getpid(),
                  "Password": "correct horse battery"}
        for name, value in values.items():
            field = tree.find(lambda n, name=name: n["area"] == "content" and n["name"] == name
                              and "EditableText" in n["interfaces"])
            if field is None:
                raise RuntimeError("the registration view has no field named %r" % name)
            self.type_into(field, value)
        self.press_named("Create account", area="content")
        self.settle("home")
        wait_for(lambda: self.tree(into_content=False).find(lambda n: n["name"] == "Sign out") is not None, 15,
                 "the account block to show the user")

    def go(self, view, steps="steps"):
        for kind, argument in view.get(steps, []):
            if kind == "nav":
                self.press_named(argument)
                time.sleep(0.3)
            elif kind == "search":
                self.search(argument)
            elif kind == "type":
                self.type_search(argument)
            elif kind == "open":
                self.settle(self.route())
                self.open_in_content(argument)
            else:
                raise ValueError(kind)
        self.settle(view["route"])

    def undo(self, view):
        self.go(view, "after")


# ---------------------------------------------------------------------------------------------
# Report

def read_known_gaps(path):
    """{(view, check): (count, reason)} from lines "view check count reason…"."""
    gaps = {}
    if not os.path.exists(path):
        return gaps
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        view, check, count, reason = (line.split(None, 3) + [""])[:4]
        if check not in CHECKS:
            raise ValueError("unknown check %r in %s" % (check, path))
        gaps[(view, check)] = (int(count), reason)
    return gaps


def print_area(title, result):
    log("  %s: interactive elements %d, with role and name %d; figures shown %d, readable %d; "
        "other texts shown %d, readable %d" % (title, result["interactive"], result["named"], result["figures"],
                                               result["figures_read"], result["texts"], result["texts_read"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("probe")
    parser.add_argument("service")
    parser.add_argument("--views", help="comma-separated labels of the views to visit (default: all)")
    parser.add_argument("--known-gaps", default=os.path.join(HERE, "known_gaps.txt"))
    parser.add_argument("--json", help="write the figures of every view to this file")
    parser.add_argument("--details", action="store_true", help="list every known failure, not only the first")
    args = parser.parse_args()
    wanted = set(args.views.split(",")) if args.views else None
    gaps = read_known_gaps(args.known_gaps)

    results = []
    with Session(args.probe, args.service):
        app = Application()
        app.connect()
        signed_in = False
        for view in VIEWS:
            if wanted and view["label"] not in wanted:
                continue
            log("== %s" % view["label"])
            entry = {"view": view["label"], "failures": {check: [] for check in CHECKS}}
            try:
                if view.get("signed_in") and not signed_in:
                    app.register()
                    signed_in = True
                app.go(view)
                tree = app.tree()
                snapshot = app.snapshot()
            except Exception as error:  # reported, and the next view is tried from where we are
                entry["failures"]["unreachable"].append(str(error))
                log("  not reached: %s" % error)
                results.append(entry)
                continue
            try:
                app.undo(view)
            except Exception as error:
                log("  could not undo the steps: %s" % error)
            entry["frame"] = check_area(tree, snapshot, "frame")
            entry["content"] = entry["frame"] if view.get("frame_only") else check_area(tree, snapshot, "content")
            if not view.get("frame_only"):
                print_area("view", entry["content"])
            print_area("frame", entry["frame"])
            for check in CHECKS[1:]:
                entry["failures"][check] = entry["frame"]["failures"][check] + (
                    [] if view.get("frame_only") else entry["content"]["failures"][check])
            results.append(entry)

    status = 0
    log("")
    log("%-20s %12s %8s %8s %9s %7s %9s  %s" % ("view", "interactive", "named", "figures", "readable", "texts",
                                                  "readable", "result"))
    for entry in results:
        verdicts = []
        for check in CHECKS:
            failures = entry["failures"][check]
            allowed, reason = gaps.get((entry["view"], check), (0, ""))
            if len(failures) > allowed:
                status = 1
                verdicts.append("FAIL %s %d%s" % (check, len(failures), " (allowed %d)" % allowed if allowed else ""))
                for failure in failures:
                    log("FAIL %s %s: %s" % (entry["view"], check, failure))
            elif failures:
                verdicts.append("known %s %d" % (check, len(failures)))
                shown = failures if args.details else failures[:3]
                for failure in shown:
                    log("known %s %s: %s" % (entry["view"], check, failure))
                if len(failures) > len(shown):
                    log("known %s %s: … and %d more (--details lists them all)" % (
                        entry["view"], check, len(failures) - len(shown)))
            if len(failures) < allowed:
                verdicts.append("%s below the allowed %d: lower it in known_gaps.txt" % (check, allowed))
        content = entry.get("content")
        if content:
            log("%-20s %12d %8d %8d %9d %7d %9d  %s" % (
                entry["view"], content["interactive"], content["named"], content["figures"], content["figures_read"],
                content["texts"], content["texts_read"], "; ".join(verdicts) or "ok"))
        else:
            log("%-20s %12s %8s %8s %9s %7s %9s  %s" % (entry["view"], "-", "-", "-", "-", "-", "-",
                                                          "; ".join(verdicts)))
    frames = [e["frame"] for e in results if "frame" in e]
    if frames:
        frame = frames[0]
        log("%-20s %12d %8d %8d %9d %7d %9d" % ("(frame)", frame["interactive"], frame["named"], frame["figures"],
                                              frame["figures_read"], frame["texts"], frame["texts_read"]))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            json.dump([{k: v for k, v in e.items()} for e in results], out, indent=1, default=str)
    log("")
    log("a11y: %s" % ("every view passes its checks" if status == 0 else "some views fail their checks (FAIL lines)"))
    return status


if __name__ == "__main__":
    sys.exit(main())
