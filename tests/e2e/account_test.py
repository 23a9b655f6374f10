"""A newcomer's first steps, and the sign-in settings of an account: two-factor
sign-in with an authenticator's codes, and a change of e-mail address."""

import base64
import hashlib
import hmac
import re
import struct
import time
import unittest

from harness.people import PASSWORD, fill, finish_onboarding, open_settings_entry, press, said, sign_up
from harness.scenario import Scenario

SECRET_CODE = "604817"


def authenticator_code(secret, at=None):
    """What an authenticator application shows for the secret now (RFC 6238
    over HMAC-SHA-256, as the service's provisioning URI says: 30-second
    steps, six digits)."""
    key = base64.b32decode(secret + "=" * (-len(secret) % 8))
    counter = struct.pack(">Q", int((time.time() if at is None else at) // 30))
    mac = hmac.new(key, counter, hashlib.sha256).digest()
    offset = mac[-1] & 0x0F
    value = struct.unpack(">I", mac[offset:offset + 4])[0] & 0x7FFFFFFF
    return f"{value % 1000000:06d}"


def fresh_code(secret):
    """A code with at least five seconds of its step left, so that it is
    still current when the service reads it."""
    while int(time.time()) % 30 > 25:
        time.sleep(0.5)
    return authenticator_code(secret)


class AccountTest(Scenario):
    def confirm_identity(self, person):
        person.find(role="label", name=said(person, "confirm_identity_title"))
        fill(person, "lock_code_hint", SECRET_CODE)
        press(person, "confirm")

    def newcomer(self, name, email):
        person = self.person(name)
        person.start()
        sign_up(person, self.service, email, name, name.capitalize())
        return person

    def test_a_newcomer_goes_through_every_onboarding_step(self):
        nora = self.newcomer("nora", "nora@example.org")
        # Keys: step 3 of 5 after the e-mail and the profile of the sign-up screens.
        nora.find(role="label", name=said(nora, "onb_step", n="3", total="5"), timeout=60)
        key = nora.find(role="text", name=r"^[0-9A-Z]{4}([- ][0-9A-Z]{4})+$", timeout=60)
        last_group = re.split(r"[- ]", key["name"])[-1]
        fill(nora, "e2ee_recovery_confirm", last_group.lower())
        press(nora, "e2ee_recovery_done")
        # The secret code: a code too simple is refused, then a good one.
        nora.find(role="label", name=said(nora, "onb_step", n="4", total="5"))
        fill(nora, "lock_code_hint", "1234")
        fill(nora, "lock_code_confirm", "1234")
        press(nora, "onb_continue")
        nora.find(role="label", name=said(nora, "lock_code_simple"))
        fill(nora, "lock_code_hint", SECRET_CODE)
        fill(nora, "lock_code_confirm", SECRET_CODE)
        press(nora, "onb_continue")
        # Two-factor sign-in, the last step: its QR code is there, and it may wait.
        nora.find(role="label", name=said(nora, "onb_step", n="5", total="5"))
        nora.find(name=said(nora, "onb_totp_qr"), timeout=30)
        enable = nora.find(role="push button", name=said(nora, "enable"))
        self.assertNotIn("enabled", enable["states"], "no code typed yet")
        press(nora, "onb_later_done")
        nora.find(role="page tab", name=said(nora, "conversations"), states=["selected"], timeout=30)

    def test_two_factor_on_then_sign_in_with_its_code_then_off(self):
        tom = self.newcomer("tom", "tom@example.org")
        key = tom.find(role="text", name=r"^[0-9A-Z]{4}([- ][0-9A-Z]{4})+$", timeout=60)["name"]
        finish_onboarding(tom, SECRET_CODE)

        open_settings_entry(tom, "two_factor")
        tom.find(role="label", name=said(tom, "totp_state_off"))
        press(tom, "totp_enable_button")
        secret = tom.find(role="label", name=r"^[A-Z2-7]{32}$")["name"]
        fill(tom, "totp_code", fresh_code(secret))
        press(tom, "enable")
        tom.find(role="label", name=said(tom, "totp_state_on"))

        # Signed out, Tom signs in again: the password, then the code.
        press(tom, "settings", role="page tab")
        press(tom, "logout")
        # The confirmation's button reads the same as the row, after it.
        deadline = time.monotonic() + 20
        while len(tom.find_all(role="push button", name=said(tom, "logout"))) < 2:
            self.assertLess(time.monotonic(), deadline, "no confirmation of the sign-out")
            time.sleep(0.1)
        tom.act(tom.find_all(role="push button", name=said(tom, "logout"))[-1])
        fill(tom, "email", "tom@example.org")
        fill(tom, "password", PASSWORD)
        press(tom, "login")
        code_field = tom.find(role="text", name=said(tom, "totp_code"), states=["enabled"])
        tom.click(code_field)
        tom.type(fresh_code(secret))
        # This device gave up its keys at sign-out: the recovery key brings them back.
        press(tom, "e2ee_use_recovery", timeout=60)
        fill(tom, "e2ee_recovery_enter", key)
        press(tom, "ok")
        tom.find(role="page tab", name=said(tom, "conversations"), states=["selected"], timeout=60)

        # Off again, with a current code after the identity check.
        open_settings_entry(tom, "two_factor")
        tom.find(role="label", name=said(tom, "totp_state_on"))
        tom.find(role="label", name=said(tom, "totp_last_used"))
        press(tom, "totp_disable_button")
        self.confirm_identity(tom)
        fill(tom, "password", PASSWORD)
        fill(tom, "totp_code", fresh_code(secret))
        press(tom, "disable")
        tom.find(role="label", name=said(tom, "totp_state_off"))

    def test_a_person_changes_their_email_with_the_mailed_code(self):
        ines = self.newcomer("ines", "ines@example.org")
        finish_onboarding(ines, SECRET_CODE)
        open_settings_entry(ines, "email")
        self.confirm_identity(ines)
        ines.find(role="label", name=said(ines, "email_change_current", email="ines@example.org"))
        fill(ines, "password", PASSWORD)
        fill(ines, "email_change_new", "ines.new@example.org")
        mails_before = len(self.service.mails())
        press(ines, "signup_send_code")
        code = self.service.code("ines.new@example.org", "email-change", after=mails_before)
        # The code field takes the focus once the code is sent; the sixth digit checks it.
        ines.find(role="text", name=said(ines, "signup_code"), states=["focused"])
        ines.type(code)
        ines.find(name=said(ines, "email_change_done", email="ines.new@example.org"))
        # The account carries the new address: the page says so when opened again.
        open_settings_entry(ines, "email")
        self.confirm_identity(ines)
        ines.find(role="label", name=said(ines, "email_change_current", email="ines.new@example.org"))


if __name__ == "__main__":
    unittest.main()
