"""Alice attaches a file through the desktop's file chooser, writes its
caption on the send-media page and sends it; Bob sees it arrive. Then she
records a voice message with the microphone (her sound server hears a tone)
and sends it; Bob sees that too."""

import os
import re
import time

from harness.conversation import ConversationScenario
from harness.people import press, said

CAPTION = "Tide table for Saturday"


class FilesTest(ConversationScenario):
    people_made_once = True

    def test_a_captioned_file_and_a_voice_message_reach_the_other_person(self):
        alice, bob = self.two_people_with_a_conversation(microphone=True)
        tides = os.path.join(self.artifacts, "tides.txt")
        with open(tides, "w", encoding="utf-8") as table:
            table.write("06:12 high water\n12:31 low water\n")
        alice.offer_files([tides])
        self.open_conversation(alice, "Bob")

        # The attach button, the desktop's chooser, then the send-media page with the file and its caption.
        press(alice, "attach")
        caption = alice.find(role="text", name=said(alice, "share_caption"), timeout=30)
        alice.find(name="^tides\\.txt$")
        alice.click(caption)
        alice.find(role="text", name=said(alice, "share_caption"), states=["focused"])
        alice.type(CAPTION)
        press(alice, "send")
        alice.gone(role="text", name=said(alice, "share_caption"))

        self.open_conversation(bob, "Alice")
        bob.find(role="list item", name=re.escape(CAPTION), timeout=30)

        # The microphone: recording starts with a press, the bar counts, its own button sends.
        press(alice, "record_voice")
        alice.find(role="push button", name=said(alice, "pause_recording"))
        time.sleep(2.5)
        press(alice, "send_voice")
        alice.find(role="push button", name=said(alice, "record_voice"))
        bob.find(role="list item", name=said(bob, "voice_message")[1:-1], timeout=30)


if __name__ == "__main__":
    import unittest
    unittest.main()
