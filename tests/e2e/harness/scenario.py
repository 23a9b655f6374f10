"""The frame of every end-to-end test: a loopback service, people at their
own computers, and what they leave behind for review when a test fails."""

import os
import shutil
import unittest

from harness.person import Person
from harness.service import Service


def _setting(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set: run the suite through CTest")
    return value


def keep_try_before(folder):
    """A test run again (CTest runs a failed one once more) keeps what the
    try before left, beside its own: the logs of a first failure stay."""
    if os.path.isdir(folder):
        before = folder + ".before"
        shutil.rmtree(before, ignore_errors=True)
        os.rename(folder, before)


def start_service(artifacts, data=None):
    """The scenario's loopback service, on the scenario's port; `data` as `Service` takes it."""
    return Service(_setting("VELMORA_E2E_SERVICE"), int(_setting("VELMORA_E2E_PORT")), artifacts, data=data)


def new_person(name, service, artifacts, **desktop):
    """Someone at their own computer, using that service; `desktop` as `Person` takes it."""
    return Person(name, _setting("VELMORA_E2E_CLIENT"), service.base_url, artifacts, **desktop)


def programs_built():
    """What tells one build of the client and the service from another: the
    size and time of change of each program and of the client's application library."""
    client = _setting("VELMORA_E2E_CLIENT")
    programs = (client, os.path.join(os.path.dirname(client), "data", "app.so"), _setting("VELMORA_E2E_SERVICE"))
    return [[path, os.stat(path).st_size, os.stat(path).st_mtime_ns] for path in programs if os.path.exists(path)]


class Scenario(unittest.TestCase):
    def setUp(self):
        self.artifacts = os.path.join(_setting("VELMORA_E2E_ARTIFACTS"), self.id().split(".")[-1])
        keep_try_before(self.artifacts)
        self._service = None
        self.people = []

    @property
    def service(self):
        """The test's loopback service, started when the test first needs it."""
        if self._service is None:
            self.start_service()
        return self._service

    def start_service(self, data=None):
        """Starts the test's service, from a copy of `data` (as `Service` takes it) when given."""
        assert self._service is None, "the test's service runs already"
        self._service = start_service(self.artifacts, data)
        self.addCleanup(self._service.close)

    def person(self, name, **desktop):
        """Someone at their own computer; `desktop` holds its settings (dark, language, today's date, a
        home kept by an earlier person)."""
        person = new_person(name, self.service, self.artifacts, **desktop)
        self.people.append(person)
        self.addCleanup(self._leave, person)
        return person

    def _leave(self, person):
        # What each person's screen held when the test ended, for review.
        try:
            if person.running:
                person.save_tree("last")
        finally:
            ended = person.close()
        # The session's end is a normal quit: anything else (a crash, a
        # sanitizer's report) is a fault of the program.
        if ended not in (None, 0):
            self.fail(f"{person.name}'s client ended with {ended} when the session ended; see its log")
