"""The help: a search that finds an article, the article with its link, and
the contact form that reaches the team with a reference."""

import json
import os
import unittest

from harness.people import fill, finish_onboarding, open_section, press, said, sign_up
from harness.scenario import Scenario

SECRET_CODE = "604817"
ARTICLES = os.path.join(os.path.dirname(__file__), "..", "..", "src", "app", "assets", "help", "help.json")


def article_title(person, article_id, language="en"):
    with open(ARTICLES, encoding="utf-8") as asset:
        for article in json.load(asset):
            if article["id"] == article_id:
                return article[language]["t"]
    raise KeyError(article_id)


class HelpTest(Scenario):
    def test_a_person_finds_an_article_and_writes_to_the_team(self):
        rosa = self.person("rosa")
        rosa.start()
        sign_up(rosa, self.service, "rosa@example.org", "rosa", "Rosa")
        finish_onboarding(rosa, SECRET_CODE)
        open_section(rosa, "settings")

        # The help from the settings, its sections listed.
        press(rosa, "help")
        rosa.find(role="text", name=said(rosa, "help_search"))
        for key in ("settings_group_account", "settings_group_privacy"):
            rosa.find(name=said(rosa, key))

        # With the keyboard: the search finds the article, with the pointer it opens.
        fill(rosa, "help_search", "password")
        title = article_title(rosa, "password")
        found = rosa.find(role="push button", name="^" + title + "$")
        rosa.click(found)
        rosa.find(role="label", name="^" + title + "$")
        rosa.find(role="push button", name=said(rosa, "password_title"))
        press(rosa, "back")
        rosa.find(role="text", name=said(rosa, "help_search"))

        # The contact form: a subject, a message, and the confirmation.
        press(rosa, "contact_title")
        press(rosa, "contact_subject")
        rosa.click(rosa.find(name=said(rosa, "contact_subject_technical")))
        fill(rosa, "message", "The app does not start after an update.")
        press(rosa, "send")
        rosa.find(role="label", name=said(rosa, "contact_sent_title"), timeout=30)
        press(rosa, "close")
        rosa.find(role="text", name=said(rosa, "help_search"))


if __name__ == "__main__":
    unittest.main()
