"""A person at their own computer: their home and XDG folders, an X display,
a D-Bus session with an unlocked keyring and an accessibility bus, the client
they start and quit, and a driver that reads their screen and works their
keyboard and pointer."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TRANSLATIONS = os.path.join(HERE, "..", "..", "..", "src", "app", "l10n")
# The desktop's locale for each language the program offers.
LOCALES = {"en": "en_US.UTF-8", "fr": "fr_FR.UTF-8", "de": "de_DE.UTF-8", "it": "it_IT.UTF-8"}
KEYRING_PASSWORD = "velmora-e2e"
# The day each person's calendar shows unless the scenario names another
# (yyyy-mm-dd): one out of every season, so that the screens look and cost the
# same whatever the real date (in winter snow falls behind every screen).
ORDINARY_DAY = "2026-06-17"
WINDOW_TITLE = "Velmora"


def _wait_for(predicate, what, timeout=20):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout} s for {what}")
        time.sleep(0.05)


class DriverError(AssertionError):
    pass


def made_anew(error):
    """Whether a step failed because the screen made its control anew between
    looking and acting (the old one is gone, or no longer a component on screen)."""
    return "No such object" in str(error) or "NotImplementedError" in str(error)


# The folders of a person's computer that hold what they keep: their files,
# settings, keyring and the program's store (not the runtime folder, which a
# session makes anew).
KEPT_FOLDERS = ("home", "config", "data", "cache", "state")


class Person:
    def __init__(self, name, client, service_url, artifacts, dark=False, language="en", microphone=False, camera=False,
                 today=None, home=None):
        """`home`: a folder that an earlier person's `close` kept; this person's
        computer starts with a copy of what it holds."""
        self.name = name
        # What the program's words are in the person's language: what they read on screen.
        with open(os.path.join(TRANSLATIONS, f"{language}.json"), encoding="utf-8") as table:
            self.words = json.load(table)
        self._client = client
        self._artifacts = os.path.join(artifacts, name)
        os.makedirs(self._artifacts, exist_ok=True)
        self._root = tempfile.mkdtemp(prefix=f"quorin-e2e-{name}-")
        self._processes = []
        self._logs = []
        self._app = None
        self._app_runs = 0
        self._portal = None
        self.env = self._environment(LOCALES[language])
        if home:
            for folder in KEPT_FOLDERS:
                shutil.copytree(os.path.join(home, folder), os.path.join(self._root, folder), symlinks=True,
                                dirs_exist_ok=True)
        # The suite's client talks to the scenario's own service.
        self.env["VELMORA_E2E_SERVICE_URL"] = service_url
        # The client's calendar shows that day, at the real time of day.
        self.env["VELMORA_E2E_TODAY"] = today or ORDINARY_DAY
        self._share_media_registry("plain")
        self._start_display()
        self._start_session_bus()
        self._unlock_keyring()
        if dark:
            self._serve_desktop(color_scheme=1)
        if microphone:
            self._give_microphone()
        if camera:
            self._give_camera()
        self._driver = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "driver.py"), self.env["DISPLAY"]],
            env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, start_new_session=True)
        self._processes.append(self._driver)

    # The person's computer.
    def _environment(self, locale):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("XDG_", "DBUS_", "DISPLAY", "WAYLAND_", "QT_", "GNOME_KEYRING", "LANG", "LC_"))}
        for folder in ("home", "config", "data", "cache", "state", "runtime"):
            os.makedirs(os.path.join(self._root, folder), mode=0o700)
        env.update({
            "PATH": self._desktop_opener() + os.pathsep + env.get("PATH", os.defpath),
            "HOME": os.path.join(self._root, "home"),
            "XDG_CONFIG_HOME": os.path.join(self._root, "config"),
            "XDG_DATA_HOME": os.path.join(self._root, "data"),
            "XDG_CACHE_HOME": os.path.join(self._root, "cache"),
            "XDG_STATE_HOME": os.path.join(self._root, "state"),
            "XDG_RUNTIME_DIR": os.path.join(self._root, "runtime"),
            "LANG": locale,
            # The client exposes its widgets over AT-SPI, as it does for a screen reader.
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "QT_QPA_PLATFORM": "xcb",
            "QT_MEDIA_BACKEND": "gstreamer",
            # What the program reports of itself goes to its log, kept for review.
            "QT_LOGGING_RULES": "velmora.*.debug=true",
            "NO_AT_BRIDGE": "0",
        })
        return env

    def _desktop_opener(self):
        """A folder whose xdg-open stands in for the desktop's browser, which
        cannot run here: it notes each address the program hands over."""
        folder = os.path.join(self._root, "bin")
        os.makedirs(folder, mode=0o700)
        opener = os.path.join(folder, "xdg-open")
        with open(opener, "w") as script:
            script.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self._opened_file()}"\n')
        os.chmod(opener, 0o700)
        return folder

    def _opened_file(self):
        return os.path.join(self._root, "opened-addresses")

    def opened(self, address, timeout=20):
        """Waits until the program has handed the address to the desktop to open."""
        def handed():
            if not os.path.exists(self._opened_file()):
                return False
            with open(self._opened_file(), encoding="utf-8") as noted:
                return address in noted.read().splitlines()
        _wait_for(handed, f"{address} to be opened", timeout)

    def _log(self, name):
        """A log file of the person's, kept for review; the child process writes to it."""
        log = open(os.path.join(self._artifacts, name), "w")
        self._logs.append(log)
        return log

    def _spawn(self, command, **options):
        process = subprocess.Popen(command, env=self.env, start_new_session=True, **options)
        self._processes.append(process)
        return process

    def _start_display(self):
        read_end, write_end = os.pipe()
        log = self._log("xvfb.log")
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1280x900x24"],
                    pass_fds=(write_end,), stdout=log, stderr=log)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = f":{number}"

    def _start_session_bus(self):
        log = self._log("session-bus.log")
        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE, stderr=log, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _bus_name_owned(self, name):
        answer = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
            env=self.env, capture_output=True, text=True)
        return "boolean true" in answer.stdout

    def _unlock_keyring(self):
        # --unlock reads the password on stdin, creates the login keyring with
        # it and leaves it unlocked, without a prompt.
        keyring = self._spawn(["gnome-keyring-daemon", "--unlock", "--components=secrets"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        keyring.stdin.write(KEYRING_PASSWORD)
        keyring.stdin.close()
        keyring.wait(timeout=20)
        # The bus would start a second daemon, one without the password, for
        # anyone who asks before the first owns its name.
        _wait_for(lambda: self._bus_name_owned("org.freedesktop.secrets"), "the keyring")

    def _chosen_files(self):
        return os.path.join(self._root, "chosen-files")

    def _serve_desktop(self, color_scheme):
        """The desktop portal: the colour scheme, and a file chooser that picks what `offer_files` listed."""
        self._portal = self._spawn(
            [sys.executable, os.path.join(HERE, "desktop_portal.py"), str(color_scheme), self._chosen_files()],
            stdout=subprocess.PIPE, text=True)
        if self._portal.stdout.readline().strip() != "ready":
            raise RuntimeError("the desktop portal did not start")

    def offer_files(self, paths):
        """The files the person will pick in the desktop's file chooser (none: they cancel it)."""
        with open(self._chosen_files(), "w", encoding="utf-8") as chosen:
            chosen.write("".join(path + "\n" for path in paths))
        if self._portal is None:
            self._serve_desktop(color_scheme=0)

    def _share_media_registry(self, kind):
        """GStreamer's list of its plug-ins, kept from one session to the next
        as on a desktop, and shared by every person whose plug-ins are of the
        same kind: without it each person's first start scans every plug-in."""
        folder = os.path.join(os.path.dirname(self._client), "gst-registry")
        os.makedirs(folder, exist_ok=True)
        self.env["GST_REGISTRY"] = os.path.join(folder, f"{kind}.bin")

    def _give_camera(self):
        """A webcam that films colour bars: the suite's GStreamer device provider."""
        self.env["GST_PLUGIN_PATH"] = os.path.join(os.path.dirname(self._client), "gst-plugins")
        self._share_media_registry("camera")

    def _give_microphone(self):
        """A sound server of the person's own whose default input hears a tone:
        a null sink that a generated tone plays into, and a source over its
        monitor as the microphone. Programs started afterwards use it."""
        folder = os.path.join(self._root, "pulse")
        os.makedirs(folder, mode=0o700)
        socket = os.path.join(folder, "native")
        env = {key: value for key, value in self.env.items() if key != "DBUS_SESSION_BUS_ADDRESS"}
        env.update({"HOME": folder, "PULSE_RUNTIME_PATH": folder, "XDG_RUNTIME_DIR": folder, "XDG_CONFIG_HOME": folder})
        log = self._log("pulseaudio.log")
        server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no",
             f"--load=module-native-protocol-unix auth-anonymous=1 socket={socket}",
             "--load=module-null-sink sink_name=quorin_null"],
            env=env, stdout=log, stderr=log, start_new_session=True)
        self._processes.append(server)
        self.env["PULSE_SERVER"] = "unix:" + socket

        def answers():
            return subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0
        _wait_for(answers, "the sound server")
        # A monitor is no microphone to the desktop's device lists: a source of
        # its own over the monitor is.
        subprocess.run(["pactl", "load-module", "module-remap-source", "master=quorin_null.monitor",
                        "source_name=quorin_mic"], env=self.env, check=True, capture_output=True)
        for setting in (["set-default-sink", "quorin_null"], ["set-default-source", "quorin_mic"]):
            subprocess.run(["pactl", *setting], env=self.env, check=True, capture_output=True)
        self._spawn(["gst-launch-1.0", "-q", "audiotestsrc", "is-live=true", "wave=sine", "freq=440", "volume=0.6",
                     "!", "audioconvert", "!", "pulsesink", "device=quorin_null"],
                    stdout=self._log("tone.log"), stderr=subprocess.STDOUT)

    # The client.
    def start(self, *arguments):
        self._app_runs += 1
        log = self._log(f"quorin-{self._app_runs}.log")
        self._app = self._spawn([self._client, *arguments], stdout=log, stderr=log)
        self.find(role="frame", timeout=30)
        # There is no window manager: give the new window the keyboard as one would.
        self._ask("focus_window", title=WINDOW_TITLE)
        self.find(role="frame", states=["active"], timeout=10)

    def quit(self):
        """Closes the client's window, as with the window's close button, and waits for it to end."""
        self._ask("close_window", title=WINDOW_TITLE)
        ended = self._end_of_client()
        if ended != 0:
            raise DriverError(f"{self.name}: the client ended with {ended} when its window was closed; see its log")

    def _end_of_client(self):
        """The client's exit status once it has ended (minus the signal's number
        when a signal ended it); one that does not end in time is killed."""
        ended = self._wait(self._app, timeout=30)
        self._processes.remove(self._app)
        self._app = None
        return ended

    @property
    def running(self):
        return self._app is not None and self._app.poll() is None

    # The screen, the keyboard and the pointer.
    def _ask(self, operation, **arguments):
        self._driver.stdin.write(json.dumps({"op": operation, **arguments}) + "\n")
        self._driver.stdin.flush()
        line = self._driver.stdout.readline()
        if not line:
            raise DriverError(f"{self.name}: the driver ended")
        reply = json.loads(line)
        if "error" in reply:
            if self._app is not None and self._app.poll() is not None:
                raise DriverError(f"{self.name}: the client ended with {self._app.returncode}; {reply['error']}")
            raise DriverError(f"{self.name}: {reply['error']}")
        return reply["ok"]

    def find_all(self, timeout=20, none_found_ok=False, **query):
        """Every control that matches the query, in reading order, once one is on screen."""
        return self._ask("find", query=query, timeout=timeout, none_found_ok=none_found_ok)

    def find(self, timeout=20, **query):
        """The first control that matches the query (role, name and description
        patterns, states), once it is on screen."""
        return self._ask("find", query=query, timeout=timeout, first=True)[0]

    def shows(self, **query):
        """Whether the screen holds what the query asks for right now."""
        return bool(self._ask("find", query=query, timeout=0, none_found_ok=True, first=True))

    def gone(self, timeout=20, **query):
        return self._ask("gone", query=query, timeout=timeout)

    def info(self, control):
        return self._ask("info", handle=control["id"])

    def children(self, control):
        return self._ask("children", handle=control["id"])

    def act(self, control, action="Press"):
        """Triggers a control's action, as a screen reader does."""
        return self._ask("action", handle=control["id"], name=action)

    def click(self, control):
        """Clicks the middle of a control with the pointer."""
        return self._ask("click", handle=control["id"])

    def hover(self, x, y):
        """Moves the pointer to a point of the screen, as a person's hand does."""
        return self._ask("hover", x=x, y=y)

    def extents(self, control):
        """Where a control lies on the screen: x, y, width and height."""
        return self._ask("extents", handle=control["id"])

    def brightness(self, control):
        """How light a control looks on the screen: 0 black to 1 white."""
        return self._ask("brightness", handle=control["id"])

    def sees_brightness(self, control, what, above=None, below=None, timeout=20):
        """Waits until the control looks lighter than `above` and darker than
        `below`: the screen shows a change a moment after the program has made
        it (and told a screen reader), the more so on a busy machine."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                seen = self.brightness(control)
            except DriverError as error:
                if not made_anew(error):
                    raise
                # The screen made the control anew since it was found: look at the new one.
                control = self.find(role=re.escape(control["role"]), name=f"^{re.escape(control['name'])}$",
                                    timeout=max(0.0, deadline - time.monotonic()))
                continue
            if (above is None or seen > above) and (below is None or seen < below):
                return seen
            if time.monotonic() > deadline:
                raise AssertionError(f"{self.name}: {what} (brightness {seen:.2f} after {timeout} s)")
            time.sleep(0.1)

    def focused(self, timeout=5):
        return self._ask("focused", timeout=timeout)

    def key(self, keys):
        return self._ask("key", keys=keys)

    def type(self, text):
        return self._ask("type", text=text)

    def dump(self):
        return self._ask("dump")

    def save_tree(self, label):
        with open(os.path.join(self._artifacts, f"tree-{label}.txt"), "w") as out:
            out.write(self.dump())

    def close(self, keep_home_in=None):
        """Ends the person's session: the client first, as when they log out of
        their desktop (it quits through its own quit, with its display and
        buses still there), then what the session ran. Answers how the client
        ended: its exit status, or None when it was not started or has quit.
        `keep_home_in` (a folder not there yet) receives what the person keeps
        once everything has ended."""
        ended = None
        if self._app is not None:
            if self._app.poll() is None:
                self._signal(self._app, signal.SIGTERM)
            ended = self._end_of_client()
        for process in reversed(self._processes):
            if process.poll() is None:
                self._signal(process, signal.SIGTERM)
        for process in reversed(self._processes):
            self._wait(process, timeout=10)
            for pipe in (process.stdin, process.stdout):
                if pipe:
                    pipe.close()
        for log in self._logs:
            log.close()
        try:
            if keep_home_in:
                for folder in KEPT_FOLDERS:
                    shutil.copytree(os.path.join(self._root, folder), os.path.join(keep_home_in, folder), symlinks=True)
        finally:
            shutil.rmtree(self._root, ignore_errors=True)
        return ended

    @staticmethod
    def _signal(process, number):
        """Signals the process and what it started (its own process group)."""
        try:
            os.killpg(process.pid, number)
        except ProcessLookupError:
            pass  # it has ended in the meantime

    @staticmethod
    def _wait(process, timeout):
        """The exit status of the process once it has ended; one that does not
        end in time is killed."""
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            Person._signal(process, signal.SIGKILL)
            return process.wait()
