"""The program in the person's own language and desktop colours."""

import unittest

from harness.people import finish_onboarding, said, sign_up
from harness.scenario import Scenario


class LookTest(Scenario):
    def test_a_french_speaker_with_a_dark_desktop_signs_up_in_french_on_dark(self):
        chloe = self.person("chloe", dark=True, language="fr")
        chloe.start()
        window = chloe.find(role="frame")
        chloe.sees_brightness(window, "the window follows the dark desktop", below=0.35)
        sign_up(chloe, self.service, "chloe@example.org", "chloe", "Chloé")
        finish_onboarding(chloe, "915372")
        chloe.find(role="page tab", name=said(chloe, "conversations"), states=["selected"])
        chloe.sees_brightness(chloe.find(role="frame"), "the signed-in window stays dark", below=0.35)

    def test_a_light_desktop_shows_the_light_theme(self):
        dana = self.person("dana")
        dana.start()
        dana.find(role="push button", name=said(dana, "create_account"))
        dana.sees_brightness(dana.find(role="frame"), "the window is light", above=0.6)


if __name__ == "__main__":
    unittest.main()
