"""Alice, Bob and Carol in one group, each at their own computer. Alice makes
the group from the new-chat sheet with a photo and her two contacts, and
makes Bob an administrator; Bob removes Carol; Alice hands the group over to
Bob and leaves it. Each of them reaches the group's information page from the
conversation's title, as a screen reader does, and sees every step that the
others take."""

import os
import re
import struct
import time
import unittest
import zlib

from harness.conversation import ALICE_CODE, BOB_CODE
from harness.people import PASSWORD, accept_request, add_contact_by_email, fill, finish_onboarding, open_section, press, said, sign_up
from harness.person import DriverError
from harness.scenario import Scenario

CAROL_CODE = "519283"
GROUP = "Harbour crew"
MENU_ITEM = "menu item"
ROW = "push button"
# A contact of the picker: ticked or not.
PICK = "check box"


def png(width, height):
    """A plain picture in the PNG format."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes((30, 120, 160)) * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


class GroupsTest(Scenario):
    def open_group_info(self, person):
        """Opens the group's conversation from the list, then its information
        page through the title at the top of the conversation."""
        for attempt in range(3):
            try:
                person.act(person.find(role="list item", name=f"^{re.escape(GROUP)}", timeout=30))
                break
            except DriverError:
                if attempt == 2:
                    raise
        person.act(person.find(role=ROW, name=f"^{re.escape(GROUP)}$"))
        person.find(role="label", name=said(person, "group_info"))

    def members_title(self, person, count):
        return dict(role="label", name="^" + re.escape(f"{person.words['members']} ({count})") + "$")

    def member_menu(self, person, name):
        person.act(person.find(role=ROW, name="^" + re.escape(f"{person.words['more_options']}: {name}") + "$"))

    def choose(self, person, key):
        person.act(person.find(role=MENU_ITEM, name=said(person, key)))

    def member_row(self, person, name):
        return person.find(role=ROW, name=f"^{re.escape(name)}(, | \\()")

    def sees_role(self, person, name, role_key, timeout=20):
        """Waits until the member's row reads that role: the page draws its
        rows anew when the change arrives, so the row is looked up again."""
        deadline = time.monotonic() + timeout
        while True:
            row = self.member_row(person, name)
            if person.find_all(role="label", name=said(person, role_key), within=row["id"], timeout=1,
                               none_found_ok=True):
                return
            self.assertLess(time.monotonic(), deadline, f"{person.name} does not see {name} as {role_key}")

    def test_photo_roles_removal_ownership_and_leaving(self):
        alice = self.person("alice")
        bob = self.person("bob")
        carol = self.person("carol")
        for person in (alice, bob, carol):
            person.start()
        sign_up(alice, self.service, "alice@example.org", "alice.w", "Alice")
        sign_up(bob, self.service, "bob@example.org", "bob.m", "Bob")
        sign_up(carol, self.service, "carol@example.org", "carol.k", "Carol")
        finish_onboarding(alice, ALICE_CODE)
        finish_onboarding(bob, BOB_CODE)
        finish_onboarding(carol, CAROL_CODE)

        # Alice asks both to be her contacts; each accepts.
        open_section(alice, "contacts")
        add_contact_by_email(alice, "bob@example.org")
        press(alice, "close")
        add_contact_by_email(alice, "carol@example.org")
        for person in (bob, carol):
            open_section(person, "contacts")
            accept_request(person, "Alice")
            open_section(person, "conversations")

        # Alice makes the group from the new-chat sheet's "new group": a name,
        # a photo from the desktop's file chooser, and her two contacts ticked.
        open_section(alice, "conversations")
        press(alice, "new_message")
        sheet = alice.find(role="list", name=said(alice, "new_chat"))
        alice.act(alice.find(role="list item", name=said(alice, "new_group"), within=sheet["id"]))
        fill(alice, "group_name", GROUP)
        fill(alice, "group_description", "Boats and tides")
        photo = os.path.join(self.artifacts, "harbour.png")
        with open(photo, "wb") as out:
            out.write(png(320, 200))
        alice.offer_files([photo])
        press(alice, "change_photo")
        # The crop page: its square as it opens.
        press(alice, "save")
        for name in ("Bob", "Carol"):
            alice.act(alice.find(role=PICK, name=f"^{name}, @"), "Toggle")
            alice.find(role=PICK, name=f"^{name}, @", states=["checked"])
        press(alice, "create")
        # The new conversation opens in place of the page.
        alice.find(role="text", name=said(alice, "composer_hint"), timeout=30)
        one = self.service.sign_in("alice@example.org", PASSWORD)
        groups = [each for each in self.service.call("GET", "/api/sync", None, one["token"])["conversations"]
                  if each["kind"] == "group"]
        self.assertEqual([each["title"] for each in groups], [GROUP])
        self.assertEqual(groups[0]["description"], "Boats and tides")
        self.assertGreater(groups[0]["avatar_version"], 0)
        alice.act(alice.find(role=ROW, name=f"^{re.escape(GROUP)}$"))
        alice.find(role="label", name=said(alice, "group_info"))
        alice.find(**self.members_title(alice, 3))
        # Bob's account has the group with its photo.
        two = self.service.sign_in("bob@example.org", PASSWORD)
        seen = [each for each in self.service.call("GET", "/api/sync", None, two["token"])["conversations"]
                if each["id"] == groups[0]["id"]]
        self.assertEqual(seen[0]["avatar_version"], groups[0]["avatar_version"])

        # Bob becomes an administrator; Carol sees his role.
        self.member_menu(alice, "Bob")
        for key in ("make_admin", "transfer_owner", "remove_from_group", "report"):
            alice.find(role=MENU_ITEM, name=said(alice, key))
        self.choose(alice, "make_admin")
        self.open_group_info(carol)
        self.sees_role(carol, "Bob", "role_admin")

        # Bob, now an administrator, removes Carol; Alice's page follows.
        self.open_group_info(bob)
        self.member_menu(bob, "Alice")
        bob.find(role=MENU_ITEM, name=said(bob, "report"))
        bob.gone(role=MENU_ITEM, name=said(bob, "remove_from_group"), timeout=2)
        bob.key("Escape")
        self.member_menu(bob, "Carol")
        self.choose(bob, "remove_from_group")
        press(bob, "remove_from_group")
        alice.find(**self.members_title(alice, 2))
        bob.find(**self.members_title(bob, 2))

        # Alice hands the group to Bob; on his own row he reads that he owns it.
        self.member_menu(alice, "Bob")
        self.choose(alice, "transfer_owner")
        press(alice, "confirm")
        self.sees_role(bob, "Bob", "role_owner")

        # Alice leaves; the program goes back to her conversations, and Bob is on his own.
        press(alice, "leave_group")
        press(alice, "confirm")
        alice.find(role="page tab", name=said(alice, "conversations"), states=["selected"])
        bob.find(**self.members_title(bob, 1))


if __name__ == "__main__":
    unittest.main()
