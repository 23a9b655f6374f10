"""The loopback service as a program, its mailbox, and the few service calls
the suite makes for screens that do not exist yet."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import urllib.request

MAIL_LINE = re.compile(r"^(?P<time>\S+) to=(?P<to>\S+) kind=(?P<kind>\S+)(?P<fields>.*)$")


class Service:
    def __init__(self, program, port, artifacts, data=None, timeout=20):
        """The service on that port; it starts from a copy of `data`, a folder
        of what a service saved when it ended (see `close`), when one is given."""
        self._folder = tempfile.mkdtemp(prefix="quorin-e2e-service-")
        if data:
            shutil.copytree(data, os.path.join(self._folder, "data"))
        os.makedirs(artifacts, exist_ok=True)
        # The console goes to a file that the test reads: mails are printed there too.
        self._console = os.path.join(artifacts, "service.log")
        with open(self._console, "w") as console:
            self._process = subprocess.Popen(
                [program, "--port", str(port), "--data", os.path.join(self._folder, "data"),
                 "--mailbox", os.path.join(self._folder, "mailbox")],
                stdout=console, stderr=subprocess.STDOUT, start_new_session=True)
        self.base_url = None
        self.mailbox = None
        deadline = time.monotonic() + timeout
        while not (self.base_url and self.mailbox):
            with open(self._console, encoding="utf-8") as console:
                for line in console:
                    if line.startswith("Loopback service listening on "):
                        self.base_url = line.split(" on ", 1)[1].strip()
                    elif line.startswith("Mailbox: "):
                        self.mailbox = line.split(": ", 1)[1].strip()
            if self._process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError(f"the loopback service did not start on port {port} (is the port taken?)")
            time.sleep(0.05)

    def mails(self):
        if not os.path.exists(self.mailbox):
            return []
        with open(self.mailbox, encoding="utf-8") as box:
            found = []
            for line in box:
                match = MAIL_LINE.match(line.strip())
                if match:
                    mail = {"to": match["to"], "kind": match["kind"]}
                    mail.update(field.split("=", 1) for field in match["fields"].split() if "=" in field)
                    found.append(mail)
            return found

    def code(self, to, kind, after=0, timeout=20):
        """The code of the first mail of that kind to that address among the mails
        after the first `after` ones, once it has arrived."""
        deadline = time.monotonic() + timeout
        while True:
            for mail in self.mails()[after:]:
                if mail["to"] == to.lower() and mail["kind"] == kind and "code" in mail:
                    return mail["code"]
            if time.monotonic() > deadline:
                raise TimeoutError(f"no {kind} mail to {to}")
            time.sleep(0.05)

    def call(self, method, path, body=None, token=None):
        request = urllib.request.Request(self.base_url + path, method=method,
                                         data=None if body is None else json.dumps(body).encode())
        request.add_header("Content-Type", "application/json")
        if token:
            request.add_header("Authorization", f"Bearer {token}")
        with urllib.request.urlopen(request, timeout=20) as answer:
            return json.loads(answer.read() or b"null")

    def sign_in(self, email, password):
        return self.call("POST", "/api/auth/login", {"email": email, "password": password})

    def close(self, keep_data_in=None):
        """Ends the service; it saves its data as it ends, which `keep_data_in`
        (a folder not there yet) then receives."""
        if self._process.poll() is None:
            self._process.terminate()
            self._process.wait(timeout=10)
        try:
            if keep_data_in:
                if self._process.returncode != 0:
                    raise RuntimeError(f"the loopback service ended with {self._process.returncode}; see its log")
                shutil.copytree(os.path.join(self._folder, "data"), keep_data_in)
        finally:
            shutil.rmtree(self._folder, ignore_errors=True)
