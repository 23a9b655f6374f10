"""Alice calls Bob from their conversation; Bob answers on the ringing page,
mutes himself, Alice puts the call aside into its bar and back, and hangs up.
Both hear a tone through their own sound servers."""

import unittest

from harness.conversation import ConversationScenario
from harness.people import press, said


class CallTest(ConversationScenario):
    people_made_once = True

    def test_a_call_is_placed_answered_muted_minimised_and_ended(self):
        alice, bob = self.two_people_with_a_conversation(microphone=True, bob_desktop={"microphone": True})
        self.open_conversation(alice, "Bob")
        # The phone button unfolds its choice; the upper one is the voice call.
        press(alice, "calls_new")
        press(alice, "call_start")

        # Bob's program rings above whatever he is doing: answer or decline.
        bob.find(role="label", name=said(bob, "call_incoming"), timeout=30)
        bob.find(role="push button", name=said(bob, "call_decline"))
        alice.find(role="label", name=said(alice, "call_calling"))
        press(bob, "call_answer")

        # Both run the call: the clock counts and the controls of a running call show.
        for person in (alice, bob):
            person.find(role="label", name=r"^\d\d:\d\d$", timeout=30)
            person.find(role="push button", name=said(person, "call_hangup"))

        press(bob, "call_mute")
        press(bob, "call_unmute", timeout=10)
        bob.find(role="push button", name=said(bob, "call_mute"))

        # The back key puts the call aside into the bar at the top; the bar brings it back.
        alice.key("Escape")
        # The bar reads "In a call with Bob", and while the link recovers, that it reconnects.
        bar = alice.find(role="push button", name=said(alice, "call_banner", name="Bob")[:-1], timeout=10)
        alice.act(bar)
        alice.find(role="push button", name=said(alice, "call_minimize"))

        press(alice, "call_hangup")
        for person in (alice, bob):
            person.find(role="label", name=said(person, "call_ended"), timeout=20)
        for person in (alice, bob):
            person.gone(role="push button", name=said(person, "call_hangup"), timeout=20)
        # Back in the conversation, which took no typing meanwhile.
        alice.find(role="text", name=said(alice, "composer_hint"))


if __name__ == "__main__":
    unittest.main()
