"""The winter season on the screens: on New Year's Eve a New Year greeting
sets off fireworks over the conversation, Alice writes one and watches the
show darken her conversation and end; on a winter day the lists carry their
winter headers, an empty conversation list its winter text, and the days of a
conversation stand on their winter chips."""

import datetime
import re
import time
import unittest

from harness.conversation import ConversationScenario
from harness.people import open_section, said

GREETING = "Happy New Year, Bob!"


def in_season(day):
    return day.month == 12 or (day.month == 1 and day.day < 7)


def a_winter_day():
    """Today when it is in the winter season, else the coming Christmas Eve."""
    today = datetime.date.today()
    return today if in_season(today) else datetime.date(today.year, 12, 24)


def new_years_eve():
    """The New Year's Eve of the winter season now, or of the coming one."""
    today = datetime.date.today()
    year = today.year - 1 if today.month == 1 and today.day < 7 else today.year
    return datetime.date(year, 12, 31).isoformat()


class SeasonTest(ConversationScenario):
    people_made_once = True

    def light_over(self, person, control, seconds):
        """How light the control looks at its darkest and at its lightest over a while."""
        samples = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            samples.append(person.brightness(control))
            time.sleep(0.1)
        return min(samples), max(samples)

    def test_a_new_year_greeting_sets_off_fireworks_over_the_conversation(self):
        day = new_years_eve()
        alice, bob = self.two_people_with_a_conversation(bob_desktop={"today": day}, today=day)
        messages = self.message_list(alice)
        # The light winter scene behind the conversation, with its quiet snow.
        darkest_before, _ = self.light_over(alice, messages, 2)
        # She writes her wishes and sends them with Enter; the show starts at once.
        alice.find(role="text", name=said(alice, "composer_hint"), states=["focused"])
        alice.type(GREETING)
        alice.find(role="text", name=said(alice, "composer_hint"), text=GREETING)
        alice.key("Return")
        # The show darkens the sky over the messages while the rockets burst.
        darkest_during, _ = self.light_over(alice, messages, 6)
        self.assertLess(darkest_during, darkest_before - 0.1, "the fireworks darken the conversation")
        # Seven seconds later the show is over and the scene as light as before.
        time.sleep(3)
        darkest_after, _ = self.light_over(alice, messages, 2)
        self.assertGreater(darkest_after, darkest_before - 0.05, "the show has ended")
        # Bob's device gets the greeting too.
        bob.find(role="list item", name="^Alice", timeout=30)

    def test_the_lists_and_the_days_of_a_conversation_in_winter(self):
        day = a_winter_day()
        alice, bob = self.two_people_with_a_conversation(bob_desktop={"today": day.isoformat()}, today=day.isoformat())
        # Bob has a contact but no conversation yet: his empty list says so in winter, with its button to start one.
        bob.find(role="heading", name=said(bob, "conversations"))
        bob.find(role="label", name=said(bob, "no_conversations_contacts"))
        bob.find(role="push button", name=said(bob, "new_chat"))
        # The large headers of his contacts and his calls are the lists' headings too.
        open_section(bob, "contacts")
        bob.find(role="heading", name=said(bob, "contacts"))
        open_section(bob, "calls_title")
        bob.find(role="heading", name=said(bob, "calls_title"))
        open_section(bob, "conversations")

        # Alice writes; her message opens the day, whose chip the screen reader reads first.
        text = "See you at the Christmas market at six"
        self.send(alice, text)
        row = self.messages(alice, re.escape(text))
        self.assertEqual(len(row), 1, "her message is listed once")
        first_line, _, rest = row[0]["name"].partition("\n")
        self.assertTrue(rest.startswith(text), f"the day comes before the message: {row[0]['name']!r}")
        if day == datetime.date.today():
            self.assertEqual(first_line, alice.words["today"])
        else:
            self.assertTrue(first_line.strip(), "the chip names the day")
        # Bob's list is no longer empty.
        bob.find(role="list item", name="^Alice", timeout=30)
        bob.gone(role="label", name=said(bob, "no_conversations_contacts"))


if __name__ == "__main__":
    unittest.main()
