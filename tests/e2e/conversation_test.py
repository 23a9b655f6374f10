"""Two people sign up, become contacts and talk; one restarts the program,
the other locks their conversation."""

import re
import unittest

from harness.people import PASSWORD, finish_onboarding, said, sign_up
from harness.person import DriverError
from harness.scenario import Scenario

TEXT = "Hello Bob, how are you?"
EMOJI = "🎉👍"
RIGHT_TO_LEFT = "مرحبا بك"
REPLY = "Fine, thanks Alice"
LINK = "https://example.org/notes"
ALICE_CODE = "482916"
BOB_CODE = "736152"


class ConversationTest(Scenario):
    def two_people_with_a_conversation(self):
        alice = self.person("alice")
        bob = self.person("bob")
        alice.start()
        bob.start()
        sign_up(alice, self.service, "alice@example.org", "alice.w", "Alice")
        sign_up(bob, self.service, "bob@example.org", "bob.m", "Bob")
        finish_onboarding(alice, ALICE_CODE)
        finish_onboarding(bob, BOB_CODE)
        # No screen finds a contact or starts a conversation yet: the service
        # makes them contacts and opens their conversation, as those screens
        # will. Alice's program learns of the conversation when it starts...
        alice.quit()
        one = self.service.sign_in("alice@example.org", PASSWORD)
        two = self.service.sign_in("bob@example.org", PASSWORD)
        asked = self.service.call("POST", "/api/contacts/add-by-email", {"email": "bob@example.org"}, one["token"])
        if asked["result"] == "request":
            self.service.call("POST", f"/api/contact-requests/{asked['request']['id']}/accept", None, two["token"])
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

    def test_messages_arrive_live_are_read_and_survive_a_restart(self):
        alice, bob = self.two_people_with_a_conversation()
        written = (TEXT, EMOJI, RIGHT_TO_LEFT)

        self.open_conversation(alice, "Bob")
        for text in written:
            self.send(alice, text)
            alice.find(role="list item", name=re.escape(text))

        # Bob sees them while the program runs, oldest first, and reads them.
        self.open_conversation(bob, "Alice")
        for text in written:
            bob.find(role="list item", name=re.escape(text))
        rows = [row["name"] for row in self.messages(bob, "|".join(map(re.escape, written)))]
        self.assertEqual([next(text for text in written if text in row) for row in rows], list(written),
                         "the messages read oldest first")

        # Alice's last bubble and her list say that Bob has read them.
        read = re.escape(alice.words["tick_read"])
        alice.find(role="list item", name=f"{re.escape(RIGHT_TO_LEFT)}.*{read}")
        alice.find(role="list item", name=f"^Bob, {read}, {re.escape(RIGHT_TO_LEFT)}")

        self.send(bob, REPLY)
        alice.find(role="list item", name=re.escape(REPLY))

        # Bob quits and comes back: every message is there, once.
        bob.quit()
        bob.start()
        self.open_conversation(bob, "Alice")
        bob.find(role="list item", name=re.escape(REPLY))
        for text in (*written, REPLY):
            self.assertEqual(len(self.messages(bob, re.escape(text))), 1, text)

    def test_a_locked_conversation_opens_with_the_secret_code(self):
        alice, bob = self.two_people_with_a_conversation()
        bob.quit()

        row = alice.find(role="list item", name="^Bob", timeout=30)
        alice.act(row, "ShowMenu")
        alice.act(alice.find(role="menu item", name=said(alice, "lock_chat")))
        alice.gone(role="list item", name="^Bob")

        alice.act(alice.find(role="page tab", name=said(alice, "locked_chats")))
        code = alice.find(role="password text", name=said(alice, "lock_code_hint"), states=["focused"])
        alice.type(ALICE_CODE)
        alice.key("Return")
        alice.gone(role="password text", name=said(alice, "lock_code_hint"))
        self.open_conversation(alice, "Bob")

    def test_everything_on_a_message_is_reached_by_keyboard(self):
        alice, bob = self.two_people_with_a_conversation()
        bob.quit()
        self.open_conversation(alice, "Bob")
        self.send(alice, f"Notes at {LINK}")
        message = dict(role="list item", name=re.escape(LINK))
        alice.find(**message)

        # Tab goes as the screen reads: the header, the messages, the composer
        # (its emoji button, then its field).
        emoji_button = dict(name=said(alice, "emoji_button"), states=["focused"])
        alice.key("shift+Tab")
        alice.find(**emoji_button)
        alice.key("shift+Tab")
        alice.find(states=["focused"], **message)
        alice.key("shift+Tab")
        header = alice.find(role="(?!list).*", states=["focused"])
        left, top = self.message_list(alice)["box"][:2]
        self.assertTrue(header["box"][0] >= left and header["box"][1] + header["box"][3] <= top,
                        f"before the messages comes the header, not {header['role']} {header['name']!r}")
        alice.key("Tab")
        alice.find(states=["focused"], **message)
        # On the current message, Tab first goes through what is on it.
        alice.key("Tab")
        link = dict(role="link", name=f"^{re.escape(LINK)}$")
        alice.find(states=["focused"], **link)
        alice.key("Tab")
        alice.find(**emoji_button)
        alice.key("Tab")
        alice.find(role="text", name=said(alice, "composer_hint"), states=["focused"])

        # Back on the link, Enter hands it to the desktop's browser.
        alice.key("shift+Tab")
        alice.key("shift+Tab")
        alice.find(states=["focused"], **link)
        alice.key("Return")
        alice.opened(LINK)

        # The hover bar adds a reaction by pointer only, and the message's menu,
        # where the keyboard will add one, has no items yet: Alice's goes
        # through the service. She takes it back by keyboard:
        # the reactions after the link, then her own entry in their sheet.
        account = self.service.sign_in("alice@example.org", PASSWORD)
        newest = self.service.call("GET", f"/api/conversations/{self.direct_id}/messages", None, account["token"])[-1]
        self.service.call("POST", f"/api/messages/{newest['id']}/reactions", {"emoji": "👍"}, account["token"])
        reactions = dict(role="push button",
                         name="^" + re.escape(alice.words["reactions_count"].replace("{n}", "1") + ": 👍") + "$")
        alice.find(**reactions)
        alice.key("Tab")
        alice.find(states=["focused"], **reactions)
        alice.key("Return")
        alice.find(name="^" + re.escape(alice.words["you"] + " 👍") + "$", states=["focused"])
        alice.key("Return")
        alice.gone(**reactions)
        # A failed send's retry and discard are reached the same way; the
        # service program offers no fault to make a send fail, so the widget
        # tests prove them against the in-process service.


if __name__ == "__main__":
    unittest.main()
