"""The look of the program, reached from the settings home: the dark theme
chosen on the appearance page with the mouse and the light one with the
keyboard, and a conversation wallpaper chosen on the chats page."""

import unittest

from harness.people import finish_onboarding, open_section, press, said, sign_up
from harness.scenario import Scenario

SECRET_CODE = "604817"


class LookSettingsTest(Scenario):
    def test_a_person_turns_the_program_dark_and_picks_a_wallpaper(self):
        mira = self.person("mira")
        mira.start()
        sign_up(mira, self.service, "mira@example.org", "mira", "Mira")
        finish_onboarding(mira, SECRET_CODE)
        mira.sees_brightness(mira.find(role="frame"), "a light desktop starts light", above=0.6)

        # The appearance page, from the settings home as a screen reader's user
        # reaches it; the dark segment is clicked with the mouse.
        open_section(mira, "settings")
        press(mira, "appearance")
        mira.click(mira.find(name=said(mira, "theme_dark"), states=["enabled"]))
        mira.find(name=said(mira, "theme_dark"), states=["checked"], timeout=30)
        mira.sees_brightness(mira.find(role="frame"), "the whole window turns dark", below=0.35)

        # With the keyboard: from the dark segment back to the light one.
        mira.find(name=said(mira, "theme_dark"), states=["focused"])
        mira.key("shift+Tab")
        mira.find(name=said(mira, "theme_light"), states=["focused"])
        mira.key("space")
        mira.find(name=said(mira, "theme_light"), states=["checked"], timeout=30)
        mira.sees_brightness(mira.find(role="frame"), "and light again", above=0.6)

        # The chats page: the wallpaper row leads to the tiles, below the
        # preview, which a screen reader's user presses; the chosen colour is
        # marked, and named on the chats page's row.
        open_section(mira, "settings")
        press(mira, "conversations")
        press(mira, "wallpaper")
        mira.act(mira.find(role="check box", name=said(mira, "wp_forest"), states=["enabled"]), action="Toggle")
        mira.find(name=said(mira, "wp_forest"), states=["checked"], timeout=30)


if __name__ == "__main__":
    unittest.main()
