"""Two people sign up, talk, and one of them restarts the program."""

import unittest

from harness.people import PASSWORD, finish_onboarding, sign_up
from harness.scenario import Scenario

TEXT = "Hello Bob, how are you?"
EMOJI = "🎉👍"
RIGHT_TO_LEFT = "مرحبا بك"
REPLY = "Fine, thanks Alice"


class ConversationTest(Scenario):
    def test_two_people_sign_up_talk_and_restart(self):
        alice = self.person("alice")
        bob = self.person("bob")
        alice.start()
        bob.start()
        sign_up(alice, self.service, "alice@example.org", "alice", "Alice")
        sign_up(bob, self.service, "bob@example.org", "bob", "Bob")
        finish_onboarding(alice, "482916")
        finish_onboarding(bob, "736152")

        # No screen yet finds a contact or starts a conversation: the service
        # makes them contacts and opens their conversation.
        self.become_contacts_with_a_conversation("alice@example.org", "bob@example.org")

        chat = alice.find(role="list item", name="^Bob")
        alice.act(chat)
        composer = alice.find(role="text", name="^Type a message", states=["focused"])
        for text in (TEXT, EMOJI, RIGHT_TO_LEFT):
            alice.type(text)
            alice.key("Return")
            alice.find(role="list item", name=text)

        # Bob sees them arrive while the program runs, in the order they were written.
        row = bob.find(role="list item", name="^Alice")
        bob.act(row)
        messages = bob.find(role="list", name="", timeout=20)
        for text in (TEXT, EMOJI, RIGHT_TO_LEFT):
            bob.find(role="list item", name=text)
        bob.type(REPLY)
        bob.key("Return")
        alice.find(role="list item", name=REPLY)

        # Alice's messages are read: the bubble and the list say so.
        alice.find(role="list item", name=f"{RIGHT_TO_LEFT}.*Read")
        bob.find(role="list item", name=f"{REPLY}.*Read")

        # Bob quits and comes back: every message is there, once.
        bob.quit()
        bob.start()
        bob.act(bob.find(role="list item", name="^Alice"))
        for text in (TEXT, EMOJI, RIGHT_TO_LEFT, REPLY):
            self.assertEqual(len(bob.find_all(role="list item", name=text)), 1, text)

    def become_contacts_with_a_conversation(self, first, second):
        one = self.service.sign_in(first, PASSWORD)
        two = self.service.sign_in(second, PASSWORD)
        asked = self.service.call("POST", "/api/contacts/add-by-email", {"email": second}, one["token"])
        if asked["result"] == "request":
            self.service.call("POST", f"/api/contact-requests/{asked['request']['id']}/accept", None, two["token"])
        self.service.call("POST", "/api/conversations/direct", {"user_id": two["user"]["id"]}, one["token"])


if __name__ == "__main__":
    unittest.main()
