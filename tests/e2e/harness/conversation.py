"""Two people with a conversation between them, as the scenarios about a
conversation begin, and what they do in it."""

import re

from harness.people import PASSWORD, accept_request, add_contact_by_email, finish_onboarding, open_section, press, said, sign_up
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
        # Alice starts the conversation from the new-chat sheet of her chat list.
        open_section(alice, "conversations")
        self.start_conversation(alice, "Bob")
        one = self.service.sign_in("alice@example.org", PASSWORD)
        two = self.service.sign_in("bob@example.org", PASSWORD)
        conversations = self.service.call("GET", "/api/sync", None, one["token"])["conversations"]
        direct = next(each for each in conversations
                      if each["kind"] != "group" and two["user"]["id"] in [member["user_id"] for member in each["members"]])
        # Not written in yet, it is listed once it is kept, as her other
        # devices would keep it; Bob's shows with Alice's first message.
        self.service.call("POST", f"/api/conversations/{direct['id']}/clear", {"keep": True}, one["token"])
        alice.find(role="list item", name="^Bob", timeout=30)
        self.direct_id = direct["id"]
        return alice, bob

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
