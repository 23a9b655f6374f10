"""Alice and Bob talk; Alice turns video on, Bob accepts with his camera, and
both see the video page: the other's picture large, their own in the small
preview, which swaps the two. The bars of controls fade away while the
picture shows and come back at a key. In a group call, Bob's camera turns
the call page into the grid of the participants' tiles."""

import time
import unittest

from harness.conversation import ConversationScenario
from harness.people import PASSWORD, press, said


class VideoCallTest(ConversationScenario):
    def test_a_voice_call_turns_into_video_and_shows_the_video_page(self):
        alice, bob = self.two_people_with_a_conversation(
            microphone=True, camera=True, bob_desktop={"microphone": True, "camera": True})
        self.open_conversation(alice, "Bob")
        # The header's call button unfolds its choice: a voice call.
        press(alice, "calls_new")
        press(alice, "call_start")
        bob.find(role="label", name=said(bob, "call_incoming"), timeout=30)
        press(bob, "call_answer")
        for person in (alice, bob):
            person.find(role="label", name=r"^\d\d:\d\d$", timeout=30)

        # Alice asks for video; until Bob answers she sees her own camera and can withdraw.
        press(alice, "call_video", timeout=30)
        press(alice, "call_video_switch")
        alice.find(role="label", name=said(alice, "call_video_waiting", name="Bob"), timeout=20)
        alice.find(role="push button", name=said(alice, "call_video_cancel_request"))
        bob.find(role="label", name=said(bob, "call_video_asked", name="Alice"), timeout=20)
        press(bob, "call_video_accept_camera")

        # Both on the video page: the peer large, the own camera in the preview.
        for person in (alice, bob):
            preview = person.find(role="push button", name=said(person, "call_switch_view"), timeout=30)
            person.find(role="push button", name=said(person, "call_camera_disable"))
            deadline = time.monotonic() + 20
            while person.brightness(preview) < 0.2 and time.monotonic() < deadline:
                time.sleep(0.5)
            self.assertGreater(person.brightness(preview), 0.2, f"{person.name}'s preview shows the camera")
        window = alice.find(role="frame")
        self.assertGreater(alice.brightness(window), 0.2, "the page shows Bob's picture, not black")

        # A tap on the preview swaps the pictures; the page stays.
        alice.click(alice.find(role="push button", name=said(alice, "call_switch_view")))
        alice.find(role="push button", name=said(alice, "call_switch_view"))

        # Left alone, the bars fade after 8 s; a key brings them back.
        alice.gone(role="push button", name=said(alice, "call_hangup"), timeout=20)
        alice.key("space")
        press(alice, "call_hangup", timeout=10)
        for person in (alice, bob):
            person.gone(role="push button", name=said(person, "call_switch_view"), timeout=20)

    def test_a_camera_turned_on_in_a_group_call_shows_the_grid(self):
        alice, bob = self.two_people_with_a_conversation(
            microphone=True, bob_desktop={"microphone": True, "camera": True})
        one = self.service.sign_in("alice@example.org", PASSWORD)
        group = self.service.call("POST", "/api/conversations/group",
                                  {"title": "Climbers", "member_ids": [self.service.sign_in("bob@example.org", PASSWORD)["user"]["id"]]},
                                  one["token"])
        # Alice rings the group from another of her devices; Bob answers on his ringing page.
        self.service.call("POST", "/api/calls", {"conversation_id": group["id"]}, one["token"])
        press(bob, "call_answer", timeout=30)
        press(bob, "call_camera_enable", timeout=30)

        # The grid: Bob's own tile with his picture, Alice's still connecting.
        mine = bob.find(name=said(bob, "call_group_you"), timeout=30)
        bob.find(name="^Alice$", description=said(bob, "call_connecting"))
        deadline = time.monotonic() + 20
        while bob.brightness(mine) < 0.2 and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertGreater(bob.brightness(mine), 0.2, "Bob's tile shows his camera")
        bob.find(role="push button", name=said(bob, "call_switch_camera"))
        bob.find(role="push button", name=said(bob, "call_group_add"))

        # His camera off, the grid gives way to the call page of a voice call.
        press(bob, "call_camera_disable")
        bob.find(role="push button", name=said(bob, "call_camera_enable"), timeout=20)
        bob.gone(role="push button", name=said(bob, "call_switch_camera"), timeout=20)
        press(bob, "call_hangup")


if __name__ == "__main__":
    unittest.main()
