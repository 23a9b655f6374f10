"""Alice and Bob talk; Alice turns video on, Bob accepts with his camera, and
both see the video page: the other's picture large, their own in the small
preview, which swaps the two. The bars of controls fade away while the
picture shows and come back at a key. In a group call that Alice starts from
the group's conversation, Bob's camera turns the call page at both ends into
the grid of the participants' tiles."""

import unittest

from harness.conversation import ConversationScenario
from harness.people import PASSWORD, press, said


class VideoCallTest(ConversationScenario):
    people_made_once = True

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
        # The bars fade 8 s after the page shows (Bob's first): they are looked
        # at before the pictures, which a busy machine may take longer to show.
        previews = {}
        for person in (bob, alice):
            previews[person.name] = person.find(role="push button", name=said(person, "call_switch_view"), timeout=30)
            person.find(role="push button", name=said(person, "call_camera_disable"))
        for person in (alice, bob):
            # The camera's test pattern, not a dark avatar tile.
            person.sees_brightness(previews[person.name], "the preview shows the camera", above=0.2)
        window = alice.find(role="frame")
        alice.sees_brightness(window, "the page shows Bob's picture, not black", above=0.2)

        # A tap on the preview swaps the pictures; the page stays.
        alice.click(alice.find(role="push button", name=said(alice, "call_switch_view")))
        alice.find(role="push button", name=said(alice, "call_switch_view"))

        # Left alone, the bars fade after 8 s; a key brings them back.
        alice.gone(role="push button", name=said(alice, "call_hangup"), timeout=20)
        alice.key("space")

        # Full screen through its button and back. Left while in full screen
        # (here minimised), the page gives the window back its normal state:
        # opened again, it offers full screen once more.
        press(alice, "call_full_screen", timeout=10)
        press(alice, "call_exit_full_screen", timeout=10)
        press(alice, "call_full_screen", timeout=10)
        alice.find(role="push button", name=said(alice, "call_exit_full_screen"), timeout=10)
        press(alice, "call_minimize")
        alice.act(alice.find(role="push button", name=said(alice, "call_banner_video", name="Bob"), timeout=10))
        alice.find(role="push button", name=said(alice, "call_full_screen"), timeout=10)
        press(alice, "call_hangup", timeout=10)
        for person in (alice, bob):
            person.gone(role="push button", name=said(person, "call_switch_view"), timeout=20)

    def test_a_camera_turned_on_in_a_group_call_shows_the_grid(self):
        alice, bob = self.two_people_with_a_conversation(
            microphone=True, bob_desktop={"microphone": True, "camera": True})
        one = self.service.sign_in("alice@example.org", PASSWORD)
        two = self.service.sign_in("bob@example.org", PASSWORD)
        self.service.call("POST", "/api/conversations/group",
                          {"title": "Climbers", "member_ids": [two["user"]["id"]]}, one["token"])
        # Alice rings the group from its conversation: the header's call
        # button unfolds its choice, and a group this small is rung whole.
        self.open_conversation(alice, "Climbers")
        press(alice, "calls_new")
        press(alice, "call_start_group")
        press(bob, "call_answer", timeout=30)
        press(bob, "call_camera_enable", timeout=30)

        # Bob's grid: his own tile with his picture, and Alice's.
        for person in (alice, bob):
            person.find(role="filler", name=said(person, "call_banner_video", name="Climbers"), timeout=30)
        mine = bob.find(role="filler", name=said(bob, "call_group_you"), timeout=30)
        bob.find(role="filler", name="^Alice$")
        bob.sees_brightness(mine, "Bob's tile shows his camera", above=0.2)
        bob.find(role="push button", name=said(bob, "call_switch_camera"))
        bob.find(role="push button", name=said(bob, "call_group_add"))
        # Alice, without a camera, sees the grid too, with Bob's picture in his tile.
        his = alice.find(role="filler", name="^Bob$", timeout=30)
        alice.sees_brightness(his, "Alice sees Bob's picture in his tile", above=0.2)

        # His camera off, the grid gives way to the call page of a voice call at both ends.
        press(bob, "call_camera_disable")
        bob.find(role="push button", name=said(bob, "call_camera_enable"), timeout=20)
        for person in (alice, bob):
            person.gone(role="filler", name=said(person, "call_banner_video", name="Climbers"), timeout=20)
        press(bob, "call_hangup")
        press(alice, "call_hangup")


if __name__ == "__main__":
    unittest.main()
