"""Two people with a conversation between them, as the scenarios about a
conversation begin, and what they do in it."""

import os
import re
import shutil
import tempfile

from harness.people import PASSWORD, accept_request, add_contact_by_email, finish_onboarding, open_section, press, said, sign_up
from harness.person import DriverError
from harness.scenario import Scenario, new_person, start_service

ALICE_CODE = "482916"
BOB_CODE = "736152"


# What belongs to a person's computer rather than to what they keep: the
# devices plugged in and the day its calendar shows (people brought together
# on an ordinary day meet again on any other).
OF_THE_COMPUTER = ("microphone", "camera", "today")
# What `ConversationScenario._people_made` made, by scenario and desktops.
_people_made = {}


class ConversationScenario(Scenario):
    # Whether the scenario's tests start from the same people: Alice and Bob
    # are then brought together once, and each test gives them new computers
    # with copies of their homes, and a new service with a copy of its data,
    # so that nothing one test changes reaches the next.
    people_made_once = False

    def two_people_with_a_conversation(self, bob_desktop=None, **alice_desktop):
        """Alice and Bob signed up, contacts, with their conversation, Alice's open; `alice_desktop` and
        `bob_desktop` set up their computers."""
        bob_desktop = bob_desktop or {}
        if not self.people_made_once:
            alice = self.person("alice", **alice_desktop)
            bob = self.person("bob", **bob_desktop)
            self.direct_id = self._bring_together(self.service, alice, bob)
            return alice, bob
        made = self._people_made(alice_desktop, bob_desktop)
        self.start_service(data=made["service"])
        alice = self.person("alice", home=made["alice"], **alice_desktop)
        bob = self.person("bob", home=made["bob"], **bob_desktop)
        self.direct_id = made["direct_id"]
        alice.start()
        bob.start()
        self.open_conversation(alice, "Bob")
        return alice, bob

    def _people_made(self, alice_desktop, bob_desktop):
        """The homes and the service's data once Alice and Bob have their
        conversation, made on desktops like these (what is of the computer aside)
        by the first test that asks."""
        made_on = tuple(tuple(sorted((key, value) for key, value in desktop.items() if key not in OF_THE_COMPUTER))
                        for desktop in (alice_desktop, bob_desktop))
        made = _people_made.get((type(self), made_on))
        if made:
            return made
        folder = tempfile.mkdtemp(prefix="quorin-e2e-people-")
        type(self).addClassCleanup(shutil.rmtree, folder, ignore_errors=True)
        made = {name: os.path.join(folder, name) for name in ("service", "alice", "bob")}
        # Its logs stay with the test that made them.
        artifacts = os.path.join(self.artifacts, "bringing-together")
        service = start_service(artifacts)
        people = [new_person(name, service, artifacts, **dict(desktop))
                  for name, desktop in zip(("alice", "bob"), made_on)]
        direct_id = None
        try:
            direct_id = self._bring_together(service, *people)
            for person in people:
                person.quit()
        finally:
            for person in people:
                if person.running:
                    person.save_tree("last")
                person.close(keep_home_in=made[person.name] if direct_id else None)
            service.close(keep_data_in=made["service"] if direct_id else None)
        made["direct_id"] = direct_id
        _people_made[(type(self), made_on)] = made
        return made

    def _bring_together(self, service, alice, bob):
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
        self.start_conversation(alice, "Bob")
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

    def start_conversation(self, person, name):
        """Opens the new-chat sheet from the chat list and picks the contact,
        as a screen reader's user does; the conversation opens, ready for typing."""
        press(person, "new_message")
        sheet = person.find(role="list", name=said(person, "new_chat"))
        person.act(person.find(role="list item", name=f"^{re.escape(name)}$", within=sheet["id"]))
        person.gone(role="list", name=said(person, "new_chat"))
        return person.find(role="text", name=said(person, "composer_hint"), states=["focused"], timeout=30)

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
