"""Alice calls Bob with the phone button of their conversation, picking a
voice call from its unfolded choice; Bob declines. Alice finds the call in
her calls tab, opens the conversation from it with the mouse, and turns on
the data saver for calls in the call settings."""

import re
import unittest

from harness.conversation import ConversationScenario
from harness.people import open_section, press, said

SWITCH = "toggle button|check box|push button"


class CallsTabTest(ConversationScenario):
    people_made_once = True

    def test_a_declined_call_shows_in_the_journal_and_the_call_settings_change(self):
        alice, bob = self.two_people_with_a_conversation(microphone=True, bob_desktop={"microphone": True})
        self.open_conversation(alice, "Bob")

        # The phone button unfolds the voice and video choices over itself.
        alice.click(alice.find(role="push button", name=said(alice, "calls_new"), states=["enabled"]))
        alice.find(role="push button", name=said(alice, "call_start_video"))
        alice.click(alice.find(role="push button", name=said(alice, "call_start")))
        press(bob, "call_decline", timeout=30)
        alice.gone(role="push button", name=said(alice, "call_hangup"), timeout=30)

        # The calls tab lists the call: Bob, declined; a click opens the conversation.
        open_section(alice, "calls_title")
        row = alice.find(role="push button", name="^Bob, " + re.escape(alice.words["calls_declined"]) + ", ",
                         timeout=30)
        alice.click(row)
        alice.find(role="text", name=said(alice, "composer_hint"), timeout=30)

        # The new-call sheet lists Bob with his call button.
        open_section(alice, "calls_title")
        alice.click(alice.find(role="push button", name=said(alice, "calls_pick")))
        alice.find(role="push button", name="^Bob, @")
        alice.key("Escape")
        alice.gone(role="push button", name="^Bob, @")

        # The call settings, from the settings home: the data saver goes on and stays on.
        open_section(alice, "settings")
        press(alice, "calls_title")
        saver = alice.find(role=SWITCH, name=said(alice, "call_low_data"), states=["enabled"])
        alice.click(saver)
        alice.find(role=SWITCH, name=said(alice, "call_low_data"), states=["checked"], timeout=20)
        alice.find(role="text", name=said(alice, "handsfree_phone"))


if __name__ == "__main__":
    unittest.main()
