"""Alice sends a photo and a voice message; Bob opens the photo from its
bubble in the full-window viewer, closes it with Escape, and plays the voice
message from its bubble. Alice sends a video; Bob plays it from its bubble in
the video player, pauses it with the Space key and leaves with Escape."""

import os
import struct
import subprocess
import time
import zlib

from harness.conversation import ConversationScenario
from harness.people import press, said


def write_png(path, width=96, height=64):
    """A small opaque picture: a blue gradient."""
    rows = b"".join(b"\x00" + bytes(byte for x in range(width) for byte in (20, 60 + x, 200)) for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as picture:
        picture.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
                      chunk(b"IEND", b""))


def write_webm(path, seconds=6):
    """A small video: GStreamer's test picture in VP8."""
    subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", "num-buffers=%d" % (seconds * 25), "!",
                    "video/x-raw,width=320,height=240,framerate=25/1", "!", "vp8enc", "!", "webmmux", "!",
                    "filesink", "location=" + path], check=True, timeout=120)


class MediaTest(ConversationScenario):
    people_made_once = True

    def test_a_photo_opens_in_the_viewer_and_a_voice_message_plays(self):
        alice, bob = self.two_people_with_a_conversation(microphone=True)
        harbour = os.path.join(self.artifacts, "harbour.png")
        write_png(harbour)
        alice.offer_files([harbour])
        self.open_conversation(alice, "Bob")
        press(alice, "attach")
        alice.find(role="text", name=said(alice, "share_caption"), timeout=30)
        press(alice, "send")
        alice.gone(role="text", name=said(alice, "share_caption"))

        # Bob opens the photo from its bubble, as a screen reader does, and
        # leaves the viewer with Escape.
        self.open_conversation(bob, "Alice")
        conversation = self.message_list(bob)
        photo = bob.find(role="push button", name="^(harbour\\.png|fichier), ", within=conversation["id"], timeout=30)
        bob.act(photo)
        forward = dict(role="push button", name=said(bob, "forward"))
        bob.find(**forward)
        bob.key("Escape")
        bob.gone(**forward)

        # A voice message from Alice plays from its bubble.
        press(alice, "record_voice")
        alice.find(role="push button", name=said(alice, "pause_recording"))
        time.sleep(2.5)
        press(alice, "send_voice")
        conversation = self.message_list(bob)
        play = bob.find(role="push button", name=said(bob, "play"), within=conversation["id"], timeout=30)
        bob.act(play)
        bob.find(role="push button", name=said(bob, "pause"), within=conversation["id"], timeout=20)

    def test_a_video_plays_in_the_player_and_pauses_with_space(self):
        alice, bob = self.two_people_with_a_conversation()
        regatta = os.path.join(self.artifacts, "regatta.webm")
        write_webm(regatta)
        alice.offer_files([regatta])
        self.open_conversation(alice, "Bob")
        press(alice, "attach")
        alice.find(role="text", name=said(alice, "share_caption"), timeout=30)
        press(alice, "send")
        alice.gone(role="text", name=said(alice, "share_caption"))

        # Bob's tile in the bubble is a play mark that opens the player, which plays at once; at the end of the
        # video its controls come back with the play button.
        self.open_conversation(bob, "Alice")
        conversation = self.message_list(bob)
        tile = bob.find(role="push button", name="^" + said(bob, "play")[1:-1] + ", regatta\\.webm, ",
                        within=conversation["id"], timeout=30)
        bob.act(tile)
        seek = dict(role="slider", name=said(bob, "voice_position"))
        bob.find(timeout=30, **seek)
        bob.find(role="push button", name=said(bob, "play"), timeout=60)

        # Space starts it over, Space again pauses it: the play button stays.
        bob.key("space")
        bob.key("space")
        bob.find(role="push button", name=said(bob, "play"))
        bob.find(**seek)

        # Escape leaves the player for the conversation.
        bob.key("Escape")
        bob.gone(**seek)
        bob.find(role="push button", name="^" + said(bob, "play")[1:-1] + ", regatta\\.webm, ",
                 within=conversation["id"])


if __name__ == "__main__":
    import unittest
    unittest.main()
