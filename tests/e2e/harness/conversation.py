"""Two people with a conversation between them, as the scenarios about a
conversation begin, and what they do in it."""

import contextlib
import json
import os
import re
import shutil
import sys
import tempfile

from harness.people import PASSWORD, accept_request, add_contact_by_email, finish_onboarding, open_section, press, said, sign_up
from harness.person import DriverError
from harness.scenario import Scenario, new_person, programs_built, start_service

ALICE_CODE = "482916"
BOB_CODE = "736152"


# What belongs to a person's computer rather than to what they keep: the
# devices plugged in and the day its calendar shows (people brought together
# on an ordinary day meet again on any other).
OF_THE_COMPUTER = ("microphone", "camera", "today")
# The folder of the people that a run of the suite brings together once for
# all its scenarios (CTest's `e2e_people`), when the run has one.
SHARED_PEOPLE = "VELMORA_E2E_PEOPLE"
# What a folder of people made holds once they are all in it.
MADE = "made.json"
# What `ConversationScenario._people_made` made in this process, by scenario and desktops.
_people_made = {}


def made_on(alice_desktop, bob_desktop):
    """What of Alice's and Bob's desktops shapes what they keep: all but what is of the computer."""
    return [sorted([key, value] for key, value in desktop.items() if key not in OF_THE_COMPUTER)
            for desktop in (alice_desktop, bob_desktop)]


def make_people(folder, desktops, artifacts):
    """Alice and Bob brought together on `desktops` (as `made_on` answers)
    with a service of their own, and their clients quit; `folder` (an empty
    one) then holds their homes, the service's data and what `people_in`
    reads. The logs go to `artifacts`."""
    # Where each of them keeps what they have once the people are made: a
    # failed making keeps nothing. Whatever fails, every session ends.
    kept = {}
    with contextlib.ExitStack() as ending:
        service = start_service(artifacts)
        ending.callback(lambda: service.close(keep_data_in=kept.get("service")))
        people = []
        for name, desktop in zip(("alice", "bob"), desktops):
            people.append(new_person(name, service, artifacts, **dict(desktop)))
            ending.callback(_end_session, people[-1], kept)
        direct_id = bring_together(service, *people)
        for person in people:
            person.quit()
        kept.update({name: os.path.join(folder, name) for name in ("service", "alice", "bob")})
    # Written last: a folder without it is one whose making failed.
    with open(os.path.join(folder, MADE + ".new"), "w", encoding="utf-8") as made:
        json.dump({"made_on": desktops, "direct_id": direct_id, "programs": programs_built()}, made)
    os.rename(os.path.join(folder, MADE + ".new"), os.path.join(folder, MADE))


def _end_session(person, kept):
    """Ends the person's session, keeping their home where `kept` says; what
    their screen held stays for review."""
    try:
        if person.running:
            person.save_tree("last")
    finally:
        person.close(keep_home_in=kept.get(person.name))


def people_in(folder, desktops):
    """The people that `make_people` made in `folder` on `desktops`, by the
    programs this run uses; None when the folder holds no such people."""
    try:
        with open(os.path.join(folder, MADE), encoding="utf-8") as made:
            made = json.load(made)
    except FileNotFoundError:
        return None
    # People kept by another build of the programs never meet this one's.
    if made["made_on"] != desktops or made["programs"] != programs_built():
        return None
    return {"direct_id": made["direct_id"], **{name: os.path.join(folder, name) for name in ("service", "alice", "bob")}}


def bring_together(service, alice, bob):
    """Alice and Bob start the program, sign up, become contacts, and Alice
    opens their conversation; answers its id."""
    alice.start()
    bob.start()
    sign_up(alice, service, "alice@example.org", "alice.w", "Alice")
    sign_up(bob, service, "bob@example.org", "bob.m", "Bob")
    finish_onboarding(alice, ALICE_CODE)
    finish_onboarding(bob, BOB_CODE)
    # They become contacts through the contacts screens: Alice asks by
    # e-mail, Bob accepts her request.
    open_section(alice, "contacts")
    add_contact_by_email(alice, "bob@example.org")
    open_section(bob, "contacts")
    accept_request(bob, "Alice")
    open_section(bob, "conversations")
    # Alice starts the conversation from the new-chat sheet of her chat list.
    open_section(alice, "conversations")
    start_conversation(alice, "Bob")
    one = service.sign_in("alice@example.org", PASSWORD)
    two = service.sign_in("bob@example.org", PASSWORD)
    conversations = service.call("GET", "/api/sync", None, one["token"])["conversations"]
    direct = next(each for each in conversations
                  if each["kind"] != "group" and two["user"]["id"] in [member["user_id"] for member in each["members"]])
    # Not written in yet, it is listed once it is kept, as her other
    # devices would keep it; Bob's shows with Alice's first message.
    service.call("POST", f"/api/conversations/{direct['id']}/clear", {"keep": True}, one["token"])
    alice.find(role="list item", name="^Bob", timeout=30)
    return direct["id"]


def start_conversation(person, name):
    """Opens the new-chat sheet from the chat list and picks the contact,
    as a screen reader's user does; the conversation opens, ready for typing."""
    press(person, "new_message")
    sheet = person.find(role="list", name=said(person, "new_chat"))
    person.act(person.find(role="list item", name=f"^{re.escape(name)}$", within=sheet["id"]))
    person.gone(role="list", name=said(person, "new_chat"))
    return person.find(role="text", name=said(person, "composer_hint"), states=["focused"], timeout=30)


class ConversationScenario(Scenario):
    # Whether the scenario's tests start from the same people: Alice and Bob
    # are then brought together once (once a run of the suite when it shares
    # them, else once a scenario), and each test gives them new computers
    # with copies of their homes, and a new service with a copy of its data,
    # so that nothing one test changes reaches another.
    people_made_once = False

    def two_people_with_a_conversation(self, bob_desktop=None, **alice_desktop):
        """Alice and Bob signed up, contacts, with their conversation, Alice's open; `alice_desktop` and
        `bob_desktop` set up their computers."""
        bob_desktop = bob_desktop or {}
        if not self.people_made_once:
            alice = self.person("alice", **alice_desktop)
            bob = self.person("bob", **bob_desktop)
            self.direct_id = bring_together(self.service, alice, bob)
            return alice, bob
        made = self._people_made(made_on(alice_desktop, bob_desktop))
        self.start_service(data=made["service"])
        alice = self.person("alice", home=made["alice"], **alice_desktop)
        bob = self.person("bob", home=made["bob"], **bob_desktop)
        self.direct_id = made["direct_id"]
        alice.start()
        bob.start()
        self.open_conversation(alice, "Bob")
        return alice, bob

    def _people_made(self, desktops):
        """The homes and the service's data once Alice and Bob have their
        conversation, made on desktops like these: those the run shares, else
        those made by the scenario's first test that asks."""
        key = (type(self), json.dumps(desktops))
        if key not in _people_made:
            shared = os.environ.get(SHARED_PEOPLE)
            made = shared and people_in(shared, desktops)
            if shared and not made:
                print(f"no people made on these desktops by these programs in {shared}: the scenario makes its own",
                      file=sys.stderr)
            if not made:
                folder = tempfile.mkdtemp(prefix="quorin-e2e-people-")
                type(self).addClassCleanup(shutil.rmtree, folder, ignore_errors=True)
                # Its logs stay with the test that made them.
                make_people(folder, desktops, os.path.join(self.artifacts, "bringing-together"))
                made = people_in(folder, desktops)
            _people_made[key] = made
        return _people_made[key]

    def open_conversation(self, person, title):
        """Opens a conversation from the list as a screen reader does, and
        finds the composer, ready for typing."""
        for attempt in range(3):
            try:
                person.act(person.find(role="list item", name=f"^{title}", timeout=30))
                break
            except DriverError:
                # The list redrew the row while the reader reached for it.
                if attempt == 2:
                    raise
        return person.find(role="text", name=said(person, "composer_hint"), states=["focused"])

    def message_list(self, person):
        """The list of the open conversation's messages."""
        lists = person.find_all(role="list")
        return [each for each in lists if each["name"] != person.words["conversations"]][-1]

    def messages(self, person, pattern):
        """The rows of the open conversation's messages that match the pattern, in reading order."""
        conversation = self.message_list(person)
        return person.find_all(role="list item", name=pattern, within=conversation["id"], timeout=0, none_found_ok=True)

    def send(self, person, text):
        """Types a message into the composer and sends it with Enter."""
        composer = dict(role="text", name=said(person, "composer_hint"), states=["focused"])
        field = person.find(**composer)
        person.type(text)
        if not person.find_all(text=f"^{re.escape(text)}$", timeout=5, none_found_ok=True, **composer):
            self.fail(f"{person.name} typed {text!r}; the composer holds {person.info(field).get('text')!r}")
        person.key("Return")
        person.find(text="^$", **composer)
