"""Two people with a conversation between them, as the scenarios about a
conversation begin, and what they do in it."""

import re

from harness.people import PASSWORD, accept_request, add_contact_by_email, finish_onboarding, open_section, said, sign_up
from harness.person import DriverError
from harness.scenario import Scenario

ALICE_CODE = "482916"
BOB_CODE = "736152"


class ConversationScenario(Scenario):
    def two_people_with_a_conversation(self, bob_desktop=None, **alice_desktop):
        """Alice and Bob signed up, contacts, with their conversation; `alice_desktop` and `bob_desktop` set up
        their computers."""
        alice = self.person("alice", **alice_desktop)
        bob = self.person("bob", **(bob_desktop or {}))
        alice.start()
        bob.start()
        sign_up(alice, self.service, "alice@example.org", "alice.w", "Alice")
        sign_up(bob, self.service, "bob@example.org", "bob.m", "Bob")
        finish_onboarding(alice, ALICE_CODE)
        finish_onboarding(bob, BOB_CODE)
        # They become contacts through the contacts screens: Alice asks by
        # e-mail, Bob accepts her request.
        open_section(alice, "contacts")
        add_contact_by_email(alice, "bob@example.org")
        open_section(bob, "contacts")
        accept_request(bob, "Alice")
        open_section(bob, "conversations")
        # No screen starts a conversation yet: the service opens it, as the
        # new-chat screen will. Alice's program learns of it when it starts...
        alice.quit()
        one = self.service.sign_in("alice@example.org", PASSWORD)
        two = self.service.sign_in("bob@example.org", PASSWORD)
        direct = self.service.call("POST", "/api/conversations/direct", {"user_id": two["user"]["id"]}, one["token"])
        alice.start()
        alice.find(role="page tab", name=said(alice, "conversations"), states=["selected"], timeout=30)
        # ...and lists it once it is kept, not written in yet, as the new-chat
        # screen will keep it. Bob's shows with Alice's first message.
        self.service.call("POST", f"/api/conversations/{direct['id']}/clear", {"keep": True}, one["token"])
        self.direct_id = direct["id"]
        return alice, bob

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
