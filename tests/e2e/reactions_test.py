"""Alice writes; Bob rests the pointer on her message and reacts from the
hover bar, then from the full emoji picker; Alice sees both reactions."""

import re
import time
import unittest

from harness.conversation import ConversationScenario
from harness.people import said

QUESTION = "Regatta on Saturday?"
BUTTON = "push button|toggle button"
# One emoji, as the quick reactions are named.
EMOJI = "^[\U0001F000-\U0001FAFF\u2600-\u27BF][\uFE0F\U0001F3FB-\U0001F3FF]?$"


class ReactionsTest(ConversationScenario):
    people_made_once = True

    def message(self, person):
        """The question's row in the open conversation (not its line in the list of conversations)."""
        person.find(role="list item", name=re.escape(QUESTION))
        return self.messages(person, re.escape(QUESTION))[0]

    def hover_bar(self, person, row):
        """Rests the pointer on the message's bubble until its hover bar shows,
        and answers the bar's add-reaction button."""
        more = dict(role=BUTTON, name=said(person, "more_reactions"))
        x, y, width, height = person.extents(row)
        # The bubble of the other person's message lies on the left, in the lower part of its row.
        for fraction in (0.8, 0.65, 0.5, 0.35):
            person.hover(x + 5, y - 40)
            time.sleep(0.4)
            person.hover(x + min(60, width // 4), y + int(height * fraction))
            found = person.find_all(timeout=2, none_found_ok=True, **more)
            if found:
                return found[0]
        person.save_tree("no-hover-bar")
        self.fail(f"{person.name}: no hover bar over {row['name']!r}")

    def test_one_reacts_from_the_bar_and_from_the_picker_and_the_other_sees_it(self):
        alice, bob = self.two_people_with_a_conversation()
        self.open_conversation(alice, "Bob")
        self.send(alice, QUESTION)
        self.open_conversation(bob, "Alice")
        row = self.message(bob)

        # From the bar: the quick reaction.
        self.hover_bar(bob, row)
        quick = bob.find(role=BUTTON, name=EMOJI)
        bob.act(quick)
        bob.gone(role=BUTTON, name=said(bob, "more_reactions"))
        alice.find(role="list item", name=f"{re.escape(QUESTION)}.*{re.escape(quick['name'])}")

        # From the picker: its add-reaction button, the smileys tab, an emoji clicked with the pointer.
        row = self.message(bob)
        bob.act(self.hover_bar(bob, row))
        bob.act(bob.find(role="page tab", name=said(bob, "emoji_category_smileys")))
        bob.click(bob.find(role="list item", name="^grinning face$"))
        bob.gone(role="page tab", name=said(bob, "emoji_category_smileys"))
        alice.find(role="list item", name=f"{re.escape(QUESTION)}.*😀")
        alice.find(role="list item", name=f"{re.escape(QUESTION)}.*{re.escape(quick['name'])}")


if __name__ == "__main__":
    unittest.main()
