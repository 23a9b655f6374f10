"""Alice adds Bob by his e-mail address and Bob accepts her request while his
contacts are on screen; both see each other among their contacts. Alice
blocks Bob from his context sheet and lifts the block in the blocked users'
section, then invites someone without an account, who gets the mail, and
finds the invitation in her sent list."""

import re
import unittest

from harness.conversation import ALICE_CODE, BOB_CODE
from harness.people import accept_request, add_contact_by_email, finish_onboarding, open_section, press, said, sign_up
from harness.scenario import Scenario

ROW = "push button"


class ContactsTest(Scenario):
    def test_add_accept_block_unblock_and_invite(self):
        alice = self.person("alice")
        bob = self.person("bob")
        alice.start()
        bob.start()
        sign_up(alice, self.service, "alice@example.org", "alice.w", "Alice")
        sign_up(bob, self.service, "bob@example.org", "bob.m", "Bob")
        finish_onboarding(alice, ALICE_CODE)
        finish_onboarding(bob, BOB_CODE)

        # Bob looks at his contacts: none yet.
        open_section(bob, "contacts")
        bob.find(role="label", name=said(bob, "contacts_empty_title"))

        # Alice asks from the add-contact page; the sent list shows her request.
        open_section(alice, "contacts")
        add_contact_by_email(alice, "bob@example.org")
        alice.find(role=ROW, name="^Bob, ")

        # Bob's open screen counts the request; he accepts it.
        accept_request(bob, "Alice")
        # The section's own tab, beside the navigation's tab of the same name, is the one not chosen.
        tabs = bob.find_all(role="page tab", name=said(bob, "contacts"))
        bob.act(next(tab for tab in tabs if "selected" not in tab["states"]))
        bob.find(role=ROW, name="^Alice, ")

        # Alice goes back to her contacts and finds Bob there.
        press(alice, "close")
        bob_row = alice.find(role=ROW, name="^Bob, ")

        # Blocking: the row's context menu, as the menu key gives it.
        alice.act(bob_row, "SetFocus")
        alice.find(role=ROW, name="^Bob, ", states=["focused"])
        alice.key("Menu")
        alice.act(alice.find(role="menu item", name=said(alice, "block_name", name="Bob")))
        press(alice, "block")
        unblock = alice.find(role=ROW, name=said(alice, "unblock"))
        alice.find(role="label", name=said(alice, "blocked_section"))
        alice.act(unblock)
        alice.gone(role=ROW, name=said(alice, "unblock"))
        alice.gone(role="label", name=said(alice, "blocked_section"))

        # An invitation to an address that has no account: mailed, and listed as sent.
        mails_before = len(self.service.mails())
        add_contact_by_email(alice, "carol@example.org")
        self.service.code("carol@example.org", "invitation", after=mails_before)
        alice.find(name="^" + re.escape("carol@example.org, " + alice.words["status_pending"]))
        alice.find(role=ROW, name=said(alice, "revoke"))


if __name__ == "__main__":
    unittest.main()
