"""On New Year's Eve a New Year greeting sets off fireworks over the
conversation: Alice writes one and watches the show darken her conversation
and end."""

import datetime
import time
import unittest

from harness.conversation import ConversationScenario
from harness.people import said

GREETING = "Happy New Year, Bob!"


def new_years_eve():
    """The New Year's Eve of the winter season now, or of the coming one."""
    today = datetime.date.today()
    year = today.year - 1 if today.month == 1 and today.day < 7 else today.year
    return datetime.date(year, 12, 31).isoformat()


class SeasonTest(ConversationScenario):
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


if __name__ == "__main__":
    unittest.main()
