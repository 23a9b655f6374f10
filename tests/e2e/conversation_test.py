"""Two people sign up, become contacts and talk; one restarts the program,
the other locks their conversation."""

import re
import unittest

from harness.conversation import ALICE_CODE, ConversationScenario
from harness.people import PASSWORD, said

TEXT = "Hello Bob, how are you?"
EMOJI = "🎉👍"
RIGHT_TO_LEFT = "مرحبا بك"
REPLY = "Fine, thanks Alice"
LINK = "https://example.org/notes"


class ConversationTest(ConversationScenario):
    people_made_once = True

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

        # Alice's reaction goes through the service (the actions scenario adds
        # them from the message's sheet). She takes it back by keyboard:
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
