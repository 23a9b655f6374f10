"""Alice and Bob act on their messages: Bob opens a message's actions from
the keyboard and replies, Alice opens them from the keyboard and deletes one
for everyone, copies, forwards to another conversation, reads who has read a
message and stars it; Bob sees each result as it happens."""

import re
import time
import unittest

from harness.conversation import ConversationScenario
from harness.people import PASSWORD, said

PIER = "Meet at the pier"
WRONG = "Wrong chat, sorry"
CHART = "Bring the chart"
ANSWER = "Aye aye"
BUTTON = "push button|toggle button"
MENU_ITEM = "menu item"


class ActionsTest(ConversationScenario):
    people_made_once = True

    def row(self, person, text):
        person.find(role="list item", name=re.escape(text))
        return self.messages(person, re.escape(text))[0]

    def choose(self, person, key, **values):
        """Chooses an entry of the open sheet or menu, as a screen reader does."""
        person.act(person.find(role=MENU_ITEM, name=said(person, key, **values)))

    def actions_by_keyboard(self, person, text):
        """From the composer, Shift+Tab twice reaches the newest message; Up walks to the text; Shift+F10 opens its actions."""
        person.key("shift+Tab")
        person.key("shift+Tab")
        message = dict(role="list item", name=re.escape(text), states=["focused"])
        for _ in range(10):
            if person.shows(**message):
                break
            person.key("Up")
            time.sleep(0.2)
        person.find(**message)
        person.key("shift+F10")
        person.find(role=MENU_ITEM, name=said(person, "copy"))

    def test_actions_on_messages_reach_the_other_person(self):
        alice, bob = self.two_people_with_a_conversation()
        self.open_conversation(alice, "Bob")
        for text in (PIER, WRONG, CHART):
            self.send(alice, text)
        self.open_conversation(bob, "Alice")
        self.row(bob, CHART)

        # Bob, from the keyboard: the message's actions, then reply.
        self.actions_by_keyboard(bob, CHART)
        self.choose(bob, "reply")
        bob.find(name=said(bob, "replying_to", name="Alice"))
        bob.find(role="text", name=said(bob, "composer_hint"), states=["focused"])
        self.send(bob, ANSWER)
        self.row(alice, ANSWER)

        # Alice, from the keyboard: deletes the wrong one for everyone.
        alice.find(role="text", name=said(alice, "composer_hint"), states=["focused"])
        self.actions_by_keyboard(alice, WRONG)
        self.choose(alice, "delete")
        alice.act(alice.find(role="push button", name=said(alice, "delete_for_everyone")))
        bob.gone(role="list item", name=re.escape(WRONG))
        alice.gone(role="list item", name=re.escape(WRONG))

        # Copies the first, which the snack bar confirms.
        alice.act(self.row(alice, PIER), "ShowMenu")
        self.choose(alice, "copy")
        alice.find(name=said(alice, "copied"))

        # Forwards it to their crew's group; the group opens with it, and Bob finds it there.
        account = self.service.sign_in("alice@example.org", PASSWORD)
        bob_id = self.service.sign_in("bob@example.org", PASSWORD)["user"]["id"]
        self.service.call("POST", "/api/conversations/group", {"title": "Crew", "member_ids": [bob_id]}, account["token"])
        alice.find(role="list item", name="^Crew", timeout=30)
        alice.act(self.row(alice, PIER), "ShowMenu")
        self.choose(alice, "forward")
        alice.find(name=said(alice, "forward_to"))
        alice.click(alice.find(role="check box", name="^Crew$"))
        alice.find(name=said(alice, "n_selected", n="1"))
        alice.act(alice.find(role=BUTTON, name=said(alice, "send")))
        alice.gone(name=said(alice, "forward_to"))
        self.row(alice, PIER)
        self.open_conversation(bob, "Crew")
        self.row(bob, PIER)

        # Back in the direct chat, the information on the last message says Bob has read it.
        self.open_conversation(alice, "Bob")
        alice.act(self.row(alice, CHART), "ShowMenu")
        self.choose(alice, "message_info")
        alice.find(name=said(alice, "receipts_read", n="1"))
        alice.act(alice.find(role=BUTTON, name=said(alice, "close")))
        alice.gone(name=said(alice, "receipts_read", n="1"))

        # Stars it, and finds it on the starred page of the list's menu.
        alice.act(self.row(alice, CHART), "ShowMenu")
        self.choose(alice, "star_add")
        alice.find(name=said(alice, "star_added"))
        alice.act(alice.find(role=BUTTON, name=said(alice, "more_actions")))
        self.choose(alice, "starred_title")
        # On the page of all conversations, an own message in a direct chat names its peer.
        starred = alice.find(role=BUTTON, name=f"^{re.escape(alice.words['you'])} › Bob, {re.escape(CHART)}$")
        alice.act(starred)
        alice.gone(name=said(alice, "starred_title"))
        self.row(alice, CHART)


if __name__ == "__main__":
    unittest.main()
