"""The account's own settings pages, reached from the settings home: the
profile name, who sees the photo, the secret code guarding the password
change, the app lock, and the devices signed in."""

import re
import unittest

from harness.people import PASSWORD, fill, finish_onboarding, open_section, press, said, sign_up
from harness.scenario import Scenario

SECRET_CODE = "604817"
NEW_PASSWORD = "Violet harbour 93 lanterns"


class SettingsPagesTest(Scenario):
    def home_row(self, person, key):
        """Opens a page of the settings home by its row, as a screen reader's user does."""
        open_section(person, "settings")
        press(person, key)

    def confirm_identity(self, person):
        person.find(role="label", name=said(person, "confirm_identity_title"))
        fill(person, "lock_code_hint", SECRET_CODE)
        press(person, "confirm")

    def test_a_person_shapes_their_profile_privacy_and_security(self):
        lena = self.person("lena")
        lena.start()
        sign_up(lena, self.service, "lena@example.org", "lena", "Lena")
        finish_onboarding(lena, SECRET_CODE)

        # The profile: the name is edited in a sheet, and the row shows the new one.
        open_section(lena, "settings")
        lena.click(lena.find(role="push button", name="^Lena$", description="^@lena$"))
        press(lena, "display_name")
        field = lena.find(role="text", name=said(lena, "display_name"), states=["focused"])
        lena.key("ctrl+a")
        lena.type("Lena Moser")
        press(lena, "save")
        lena.find(role="push button", name=said(lena, "display_name"), description="^Lena Moser$", timeout=30)
        self.assertTrue(field)

        # Privacy: nobody sees the photo any more; the row says so.
        self.home_row(lena, "settings_group_privacy")
        lena.act(lena.find(role="push button", name=said(lena, "privacy_photo")))
        lena.act(lena.find(role="menu item", name=said(lena, "aud_nobody")))
        lena.find(role="push button", name=said(lena, "privacy_photo"), description=said(lena, "aud_nobody"),
                  timeout=30)

        # The password: the secret code first, then the old and new passwords;
        # the page closes once the service took the new one.
        self.home_row(lena, "security_title")
        press(lena, "password_title")
        self.confirm_identity(lena)
        fill(lena, "password_current", PASSWORD)
        fill(lena, "password_new", NEW_PASSWORD)
        fill(lena, "password_confirm", NEW_PASSWORD)
        press(lena, "change_password")
        lena.find(role="label", name=said(lena, "password_changed"), timeout=30)
        lena.gone(role="password text", name=said(lena, "password_current"), timeout=30)

        # The devices: this one is listed, and it cannot be signed out from here.
        self.home_row(lena, "devices")
        this_device = "^.* — " + re.escape(lena.words["this_device"]) + "$"
        lena.find(role="push button", name=this_device)
        self.assertFalse(lena.shows(role="push button", name=said(lena, "sign_out_others")))

        # The app lock, from the privacy page's locks: on once the code is given.
        self.home_row(lena, "settings_group_privacy")
        lena.act(lena.find(role="push button", name=said(lena, "app_lock"),
                           description=said(lena, "app_lock_off_sub")))
        lena.act(lena.find(role="push button", name=said(lena, "app_lock"), description=said(lena, "app_lock_desc")))
        fill(lena, "lock_code_hint", SECRET_CODE)
        press(lena, "unlock")
        lena.find(role="push button", name=said(lena, "app_lock_delay"),
                  description=said(lena, "app_lock_after_0"), states=["enabled"], timeout=30)


if __name__ == "__main__":
    unittest.main()
