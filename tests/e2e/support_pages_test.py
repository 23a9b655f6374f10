"""Alice looks after her account from the settings: the about page, her
contact QR code, the service status with its measured response time; then
she reports one of Bob's messages from its actions, with the messages
around it, and blocks him in the same step."""

import re
import unittest

from harness.conversation import ConversationScenario
from harness.people import open_section, open_settings_entry, press, said

SCAM = "Send 500 euros now or your account closes today"
MENU_ITEM = "menu item"


def reads(person, key, **values):
    """The pattern of a text of the program with any value in the named places."""
    parts = re.split(r"\{(\w+)\}", person.words[key])
    pattern = "".join(re.escape(part) if index % 2 == 0 else (re.escape(values[part]) if part in values else ".+")
                      for index, part in enumerate(parts))
    return "^" + pattern + "$"


class SupportPagesTest(ConversationScenario):
    people_made_once = True

    def test_a_person_reaches_the_support_pages_and_reports_a_message(self):
        alice, bob = self.two_people_with_a_conversation()
        self.open_conversation(alice, "Bob")
        self.send(alice, "Hi Bob, did you get my invoice?")
        self.open_conversation(bob, "Alice")
        self.send(bob, SCAM)
        alice.find(role="list item", name=re.escape(SCAM), timeout=30)

        # The about page from the settings home, and from it the service status.
        open_section(alice, "settings")
        press(alice, "about")
        alice.find(role="label", name=reads(alice, "about_app_version"))
        press(alice, "svc_status")
        alice.find(role="label", name=said(alice, "svc_all_ok"), timeout=30)
        alice.find(role="label", name=said(alice, "svc_realtime_on"))
        # Once the check has ended, the figures stay and it can run again.
        refresh = press(alice, "svc_refresh", timeout=60)
        self.assertTrue(refresh)
        alice.find(role="label", name=reads(alice, "svc_checked_at"), timeout=60)

        # The contact QR code, found with the settings' search: copied from its row.
        open_settings_entry(alice, "qr_code")
        alice.find(name=said(alice, "qr_code"), role="image", timeout=30)
        press(alice, "qr_copy")
        alice.find(name=said(alice, "copied"))

        # Bob's message, reported from its actions with its neighbours, and Bob blocked.
        open_section(alice, "conversations")
        self.open_conversation(alice, "Bob")
        alice.act(self.messages(alice, re.escape(SCAM))[0], "ShowMenu")
        alice.act(alice.find(role=MENU_ITEM, name=said(alice, "report")))
        alice.find(name=said(alice, "report_message_title", name="Bob"))
        send = dict(role="push button", name=said(alice, "report_send"))
        alice.find(**send)
        self.assertFalse(alice.shows(**send, states=["enabled"]))
        alice.act(alice.find(role="radio button", name=said(alice, "report_reason_spam")))
        alice.find(role="check box", name=reads(alice, "report_attach"), states=["checked"])
        press(alice, "report_attach_show")
        alice.find(role="push button", name=said(alice, "report_attach_hide"))
        alice.act(alice.find(role="check box", name=said(alice, "report_block", name="Bob")))
        press(alice, "report_send")
        alice.find(name=said(alice, "report_sent_blocked", name="Bob"), timeout=30)
        alice.gone(**send)


if __name__ == "__main__":
    unittest.main()
