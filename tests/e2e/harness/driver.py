"""One person's hands and screen reader: a process that runs in that person's
session (their D-Bus and accessibility bus, their X display) and answers
requests on its standard input, one JSON object a line.

It sees the program only as assistive technology does, through the
accessibility tree, and acts only as a person does: through that tree's
actions and through real key and pointer events."""

import json
import math
import re
import sys
import time

import pyatspi
from gi.repository import GLib

from xinput import Input

APPLICATION = "quorin"
POLL_SECONDS = 0.05
# The longest a wait goes without reading the screen again when the program
# tells of no change: a change it does not announce is still seen.
QUIET_SECONDS = 0.5
# How long one question to the program may take. The library's own limit,
# 800 ms, is shorter than a busy client under the sanitizers sometimes needs
# (two cores shared by several scenarios): a person's screen reader would
# wait for the answer, so the driver does too, well within every step's own
# time limit. Programs that have just started get the library's 15 s.
CALL_TIMEOUT_MS = 10000
STARTUP_TIMEOUT_MS = 15000
# What the program tells a screen reader when its screen changes. Property and
# visible-data changes are left out: an animated scene announces them on every
# frame, and the program then spends its time telling of them.
CHANGE_EVENTS = ("object:children-changed", "object:state-changed", "object:text-changed", "window")


def _state(name):
    """The state that a name such as "focused" or "selected" stands for."""
    return getattr(pyatspi, "STATE_" + name.upper().replace(" ", "_"))


def _text_of(node):
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return ""


def _state_name(state):
    return pyatspi.StateType._enum_lookup[int(state)][len("STATE_"):].lower()


class Changes:
    """Counts the changes the program announces, so that a wait reads the
    screen again when it changed, as a screen reader does, instead of asking
    the program for its whole tree many times a second."""

    def __init__(self):
        self.count = 0
        self._context = GLib.MainContext.default()
        pyatspi.Registry.registerEventListener(self._seen, *CHANGE_EVENTS)

    def _seen(self, event):
        self.count += 1

    def _take_delivered(self):
        while self._context.iteration(False):
            pass

    def now(self):
        """The count once every change delivered so far is taken in."""
        self._take_delivered()
        return self.count

    def wait(self, since, deadline):
        """Waits for a change after `since`, for at most QUIET_SECONDS and not
        past the deadline: asleep until the program tells of something."""
        until = min(time.monotonic() + QUIET_SECONDS, deadline)
        while self.count == since:
            left = until - time.monotonic()
            if left <= 0:
                return
            timer = GLib.timeout_source_new(math.ceil(left * 1000))
            timer.set_callback(lambda *unused: GLib.SOURCE_REMOVE)
            timer.attach(self._context)
            self._context.iteration(True)
            timer.destroy()
            self._take_delivered()


class Driver:
    def __init__(self, display_name):
        pyatspi.setTimeout(CALL_TIMEOUT_MS, STARTUP_TIMEOUT_MS)
        self._input = Input(display_name)
        self._handles = {}
        self._changes = Changes()

    # The tree.
    def _application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == APPLICATION:
                return app
        return None

    def _walk(self, root, hidden_too=False):
        """The nodes under the root in reading order, each with its states as
        read once. What is not showing is not looked into, and is answered
        only when asked for: its states alone tell that."""
        stack = [root]
        while stack:
            node = stack.pop()
            if node is None:
                continue
            try:
                states = node.getState()
                showing = states.contains(pyatspi.STATE_SHOWING)
                if showing or hidden_too:
                    yield node, states
                if not showing and not (node is root and node.getRole() == pyatspi.ROLE_APPLICATION):
                    continue
                children = [node.getChildAtIndex(index) for index in range(node.childCount)]
            except Exception:
                # Gone while it was read: the screen changed under the reader.
                continue
            stack.extend(reversed(children))

    @staticmethod
    def _showing(node):
        states = node.getState()
        return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)

    @staticmethod
    def _matches(node, states, query):
        """Whether the node is what the query asks for; what its states
        already tell is asked first, then what takes a question to the program."""
        try:
            if query.get("showing", True) and not states.contains(pyatspi.STATE_VISIBLE):
                return False
            for state in query.get("states", []):
                if not states.contains(_state(state)):
                    return False
            if query.get("role") and not re.fullmatch(query["role"], node.getRoleName()):
                return False
            if "name" in query and not re.search(query["name"], node.name or "", re.S):
                return False
            if "description" in query and not re.search(query["description"], node.description or "", re.S):
                return False
            if "text" in query and not re.search(query["text"], _text_of(node), re.S):
                return False
            return True
        except Exception:
            return False

    def _search(self, query, first=False):
        """What matches the query, in reading order; only the first one when `first` is set."""
        if "within" in query:
            root = self._handles[query["within"]]
        else:
            root = self._application()
            if root is None:
                return []
        try:
            root.clearCache()
        except Exception:
            pass
        found = []
        for node, states in self._walk(root, hidden_too=not query.get("showing", True)):
            if self._matches(node, states, query):
                found.append(node)
                if first:
                    break
        return found

    def _search_steadily(self, query, first=False):
        while True:
            try:
                return self._search(query, first)
            except Exception:
                time.sleep(POLL_SECONDS)

    def _describe(self, node):
        handle = id(node)
        self._handles[handle] = node
        states = node.getState()
        description = {
            "id": handle,
            "role": node.getRoleName(),
            "name": node.name or "",
            "description": node.description or "",
            "states": [_state_name(state) for state in states.getStates()],
        }
        try:
            extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            description["box"] = [extents.x, extents.y, extents.width, extents.height]
        except NotImplementedError:
            pass
        try:
            action = node.queryAction()
            description["actions"] = [action.getName(index) for index in range(action.nActions)]
        except NotImplementedError:
            description["actions"] = []
        try:
            text = node.queryText()
            description["text"] = text.getText(0, -1)
        except NotImplementedError:
            pass
        return description

    # Requests.
    def find(self, query, timeout=20, none_found_ok=False, first=False):
        """Waits until the tree holds what the query asks for; answers every
        match in reading order, or only the first one when `first` is set."""
        deadline = time.monotonic() + timeout
        while True:
            changes = self._changes.now()
            try:
                found = self._search(query, first)
                if found:
                    return [self._describe(node) for node in found]
            except Exception:
                # Something read went away while the screen changed: read again.
                pass
            if time.monotonic() > deadline:
                if none_found_ok:
                    return []
                raise LookupError(f"nothing on screen matches {query}")
            self._changes.wait(changes, deadline)

    def gone(self, query, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            changes = self._changes.now()
            if not self._search_steadily(query, first=True):
                return True
            if time.monotonic() > deadline:
                raise LookupError(f"still on screen: {query}")
            self._changes.wait(changes, deadline)

    def info(self, handle):
        return self._describe(self._handles[handle])

    def children(self, handle):
        node = self._handles[handle]
        return [self._describe(node.getChildAtIndex(index)) for index in range(node.childCount)]

    def action(self, handle, name):
        node = self._handles[handle]
        action = node.queryAction()
        for index in range(action.nActions):
            if action.getName(index) == name:
                done = action.doAction(index)
                self._wait_released(node)
                return done
        raise LookupError(f"{node.getRoleName()} '{node.name}' offers no action '{name}'")

    @staticmethod
    def _wait_released(node, timeout=3):
        """A pressed button clicks once its press animation ends, on a timer of
        the application's: until then the press has not happened, and the
        next step could undo what it was to do. Waits until it is released
        (or gone with what the click did)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                states = node.getState()
                if states.contains(pyatspi.STATE_DEFUNCT) or not states.contains(pyatspi.STATE_PRESSED):
                    return
            except Exception:
                return
            time.sleep(POLL_SECONDS)

    def click(self, handle):
        extents = self._handles[handle].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if extents.width <= 0 or extents.height <= 0:
            raise LookupError("the control has no area on screen")
        self._input.click(extents.x + extents.width / 2, extents.y + extents.height / 2)
        return True

    def focused(self, timeout=5):
        return self.find({"states": ["focused"]}, timeout)[-1]

    def key(self, keys):
        self._input.key(keys)
        return True

    def type(self, text):
        self._input.type(text)
        return True

    def brightness(self, handle):
        """How light the control looks on screen."""
        extents = self._handles[handle].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return self._input.brightness(extents.x, extents.y, extents.width, extents.height)

    def close_window(self, title):
        return self._input.close_window(title)

    def focus_window(self, title):
        return self._input.focus_window(title)

    def hover(self, x, y):
        self._input.move(x, y)
        return True

    def extents(self, handle):
        """Where a control lies on the screen: x, y, width and height."""
        extents = self._handles[handle].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return [extents.x, extents.y, extents.width, extents.height]

    def dump(self):
        lines = []

        def visit(node, depth):
            try:
                lines.append("  " * depth + f"[{node.getRoleName()}] {node.name!r} {node.description!r}")
                if not self._showing(node) and depth > 0:
                    return
                for index in range(node.childCount):
                    visit(node.getChildAtIndex(index), depth + 1)
            except Exception as failure:
                lines.append("  " * depth + f"<{failure}>")

        app = self._application()
        if app is not None:
            visit(app, 0)
        return "\n".join(lines)


def main():
    driver = Driver(sys.argv[1])
    for line in sys.stdin:
        request = json.loads(line)
        operation = request.pop("op")
        try:
            reply = {"ok": getattr(driver, operation)(**request)}
        except Exception as failure:
            reply = {"error": f"{type(failure).__name__}: {failure}"}
        sys.stdout.write(json.dumps(reply) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
