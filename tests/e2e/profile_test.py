"""Alice opens Bob's profile from the title of their conversation, as a
screen reader's user does: she reads that he is one of her contacts, marks
the conversation as a favourite, then blocks him after the question and lifts
the block again; back takes her to the conversation."""

import unittest

from harness.conversation import ConversationScenario
from harness.people import press, said


class ProfileTest(ConversationScenario):
    people_made_once = True

    def test_the_profile_opens_from_the_chat_and_its_actions_reach_the_service(self):
        alice, bob = self.two_people_with_a_conversation()
        bob.quit()
        self.open_conversation(alice, "Bob")

        # The conversation's title is a button that opens the profile.
        alice.act(alice.find(role="push button", name="^Bob$"))
        alice.find(name=said(alice, "contact_info"))
        # Opened from the chat: call, video and search, no button back to the chat.
        for key in ("profile_action_call", "profile_action_video", "profile_action_search"):
            alice.find(role="push button", name=said(alice, key))
        self.assertFalse(alice.shows(role="push button", name=said(alice, "profile_action_chat")))

        press(alice, "favorite_add")
        alice.find(role="push button", name=said(alice, "favorite_remove"), timeout=30)

        alice.act(alice.find(role="push button", name=said(alice, "block_name", name="Bob"), states=["enabled"]))
        press(alice, "block")
        alice.find(role="push button", name=said(alice, "unblock_name", name="Bob"), timeout=30)
        self.assertFalse(alice.shows(role="push button", name=said(alice, "profile_action_call"), states=["enabled"]))
        alice.act(alice.find(role="push button", name=said(alice, "unblock_name", name="Bob"), states=["enabled"]))
        alice.find(role="push button", name=said(alice, "block_name", name="Bob"), timeout=30)

        alice.key("Escape")
        alice.gone(name=said(alice, "contact_info"))
        alice.find(role="text", name=said(alice, "composer_hint"))


if __name__ == "__main__":
    unittest.main()
