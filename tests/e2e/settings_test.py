"""The settings: the home beside the page it opens, the security check that
leads to what is missing, the search, and signing out from the home."""

import re
import time
import unittest

from harness.people import click, finish_onboarding, open_section, press, said, sign_up
from harness.scenario import Scenario

SECRET_CODE = "604817"


def counted(person, key):
    """The pattern of a text whose numbers may be any."""
    text = re.escape(person.words[key])
    for name in ("n", "total"):
        text = text.replace(re.escape("{" + name + "}"), r"\d+")
    return "^" + text + "$"


class SettingsTest(Scenario):
    def test_a_person_checks_their_security_searches_and_signs_out(self):
        rosa = self.person("rosa")
        rosa.start()
        sign_up(rosa, self.service, "rosa@example.org", "rosa", "Rosa")
        finish_onboarding(rosa, SECRET_CODE)
        open_section(rosa, "settings")

        # The home: the profile first, then the security check naming what to
        # enable first (two-factor sign-in was put off), the groups, log-out.
        rosa.find(role="push button", name="^Rosa$", description="^@rosa$")
        tile = dict(role="push button", name=said(rosa, "security_check"),
                    description=said(rosa, "security_check_next", name=rosa.words["two_factor"]))
        rosa.find(**tile)
        for key in ("account_title", "security_title", "settings_group_privacy", "devices", "conversations",
                    "notifications", "calls_title", "appearance", "storage_device", "help", "about", "logout"):
            rosa.find(role="push button", name=said(rosa, key))

        # With the pointer: the check fills the pane beside the home, whose
        # rows stay in place; its two-factor row opens the two-factor page.
        # The home is built anew when what it shows changes: the tile may be new by then.
        click(rosa, **tile)
        rosa.find(role="label", name=counted(rosa, "security_check_count"))
        rosa.find(role="push button", name=said(rosa, "logout"))
        press(rosa, "two_factor")
        rosa.find(role="label", name=said(rosa, "totp_state_off"))

        # With the keyboard: the search takes the typing, and Escape ends it.
        press(rosa, "settings_search")
        rosa.find(role="text", name=said(rosa, "settings_search"), states=["focused"])
        rosa.type(rosa.words["quiet_hours"])
        found = rosa.find(role="push button", name=said(rosa, "quiet_hours"),
                          description=said(rosa, "notifications"))
        rosa.gone(role="push button", name=said(rosa, "logout"))
        rosa.act(found)
        rosa.find(role="label", name=said(rosa, "notifications"))
        rosa.click(rosa.find(role="text", name=said(rosa, "settings_search")))
        rosa.key("Escape")
        rosa.gone(role="text", name=said(rosa, "settings_search"))
        rosa.find(role="page tab", name=said(rosa, "settings"), states=["selected"])

        # Signing out from the home, after its confirmation.
        press(rosa, "logout")
        deadline = time.monotonic() + 20
        while len(rosa.find_all(role="push button", name=said(rosa, "logout"))) < 2:
            self.assertLess(time.monotonic(), deadline, "no confirmation of the sign-out")
            time.sleep(0.1)
        rosa.act(rosa.find_all(role="push button", name=said(rosa, "logout"))[-1])
        rosa.find(role="push button", name=said(rosa, "login"), timeout=30)


if __name__ == "__main__":
    unittest.main()
