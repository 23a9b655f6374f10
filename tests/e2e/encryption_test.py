"""Alice makes a new recovery key on her encryption page and retypes it,
approves her second computer with the pairing code it shows, which then
reads her conversation, and verifies Bob by comparing their safety numbers."""

import re
import unittest

from harness.conversation import ALICE_CODE, ConversationScenario
from harness.people import PASSWORD, fill, press, said, sign_in

RECOVERY_KEY = r"^KVR2(-[0-9A-HJKMNP-TV-Z]{4}){7}$"
PAIRING_CODE = r"^[0-9A-HJKMNP-TV-Z]{4}(-[0-9A-HJKMNP-TV-Z]{4}){3}$"
SAFETY_NUMBER = r"^[0-9]{5}( [0-9]{5}){11}$"
TEXT = "The keys are under the mat"


def retype(person, key, text):
    """Replaces what a field of that label holds with the text."""
    person.click(person.find(role="text", name=said(person, key), states=["enabled"]))
    person.key("ctrl+a")
    person.type(text)
    person.find(role="text", name=said(person, key), text=f"^{re.escape(text)}$")


class EncryptionTest(ConversationScenario):
    people_made_once = True

    def test_recovery_key_second_computer_and_safety_number(self):
        alice, bob = self.two_people_with_a_conversation()
        self.open_conversation(alice, "Bob")
        self.send(alice, TEXT)
        alice.find(role="list item", name=re.escape(TEXT))

        # Her encryption page, from the line under her conversations: a new
        # recovery key, behind her secret code and her password, retyped.
        press(alice, "e2ee_footer_on_link")
        alice.find(role="label", name=said(alice, "e2ee_status_ready"))
        press(alice, "e2ee_new_recovery_title")
        alice.find(role="password text", name=said(alice, "lock_code_hint"), states=["focused"])
        alice.type(ALICE_CODE)
        alice.key("Return")
        fill(alice, "password", PASSWORD)
        press(alice, "e2ee_new_recovery_button")
        key = alice.find(role="label", name=RECOVERY_KEY, timeout=30)["name"]
        # Another group of the key does not close the dialog; the last one does.
        fill(alice, "e2ee_recovery_confirm", key.split("-")[1])
        self.assertFalse(alice.shows(role="push button", name=said(alice, "e2ee_recovery_done"), states=["enabled"]))
        retype(alice, "e2ee_recovery_confirm", key.split("-")[-1].lower())
        press(alice, "e2ee_recovery_done")
        alice.gone(role="label", name=RECOVERY_KEY)
        press(alice, "back")

        # Her second computer signs in and waits, showing its pairing code.
        second = self.person("alice-laptop")
        second.start()
        sign_in(second, "alice@example.org")
        code = second.find(role="label", name=PAIRING_CODE, timeout=60)["name"]

        # Alice's list tells her that it waits; a wrong code is refused.
        press(alice, "e2ee_banner_approve", timeout=60)
        fill(alice, "e2ee_pair_code", "0000-0000-0000-0000")
        press(alice, "e2ee_approve")
        alice.find(role="label", name=said(alice, "e2ee_pair_wrong"))
        retype(alice, "e2ee_pair_code", code.lower().replace("-", " "))
        press(alice, "e2ee_approve")
        alice.gone(role="text", name=said(alice, "e2ee_pair_code"))

        # The second computer goes on to the conversations and reads what
        # Alice wrote before it was approved.
        second.find(role="page tab", name=said(second, "conversations"), states=["selected"], timeout=60)
        self.open_conversation(second, "Bob")
        second.find(role="list item", name=re.escape(TEXT), timeout=30)

        # Alice and Bob compare their safety numbers; Alice marks Bob verified.
        # Alice's conversation with Bob is still open. Bob's program learns
        # that the conversation is now end-to-end encrypted when it loads
        # the conversations again, as at its start.
        bob.quit()
        bob.start()
        self.open_conversation(bob, "Alice")
        numbers = []
        for person in (alice, bob):
            press(person, "header_not_verified")
            press(person, "verify_number_title")
            numbers.append(person.find(role="label", name=SAFETY_NUMBER)["name"])
        self.assertEqual(numbers[0], numbers[1], "both see the same safety number")
        press(alice, "e2ee_mark_verified")
        alice.find(role="label", name=said(alice, "e2ee_verified"))
        # Escape leaves each page, as its back arrow does.
        alice.key("Escape")
        alice.find(role="label", name=said(alice, "contact_verified", name="Bob"))
        alice.key("Escape")
        alice.find(role="push button", name=said(alice, "e2ee_verified"))


if __name__ == "__main__":
    unittest.main()
