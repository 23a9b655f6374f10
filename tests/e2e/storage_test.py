"""A person looks after the storage from the settings: the account's space
on the service with its files and automatic cleaning, the copy kept on this
device with its limit, and the data the program moved."""

import datetime
import unittest

from harness.people import finish_onboarding, open_section, press, said, sign_up
from harness.scenario import Scenario

SECRET_CODE = "318264"


def today():
    """Today's date as the program writes it: day.month.year. The count of the
    data used starts on the system's day, not on the person's calendar."""
    return datetime.date.today().strftime("%d.%m.%Y")


class StorageTest(Scenario):
    def test_a_person_looks_after_the_storage(self):
        nora = self.person("nora", language="de")
        nora.start()
        sign_up(nora, self.service, "nora@example.org", "nora", "Nora")
        finish_onboarding(nora, SECRET_CODE)

        # The storage page from the settings home, as a screen reader's user opens it.
        open_section(nora, "settings")
        press(nora, "storage_device")
        nora.find(role="label", name=said(nora, "my_space"), timeout=30)

        # The files on the service, with the mouse: none yet.
        nora.click(nora.find(role="push button", name=said(nora, "manage_files"), states=["enabled"]))
        nora.find(role="label", name=said(nora, "no_files"), timeout=30)
        press(nora, "back")

        # Automatic cleaning waits for a kind; the minimum age is picked from its sheet.
        nora.act(nora.find(role="push button", name=said(nora, "auto_clean"), description=said(nora, "auto_clean_off"),
                           timeout=30))
        # A value row is a button with its value read after its name.
        press_row = nora.find(role="push button", name=said(nora, "clean_age"), description=said(nora, "clean_age_30"))
        nora.act(press_row)
        nora.act(nora.find(role="menu item", name=said(nora, "clean_age_90")))
        nora.find(name=said(nora, "clean_age"), description=said(nora, "clean_age_90"), timeout=30)
        press(nora, "back")

        # The copy on this device: a smaller limit, picked from its sheet.
        nora.click(nora.find(role="push button", name=said(nora, "storage_limit"), timeout=30))
        nora.act(nora.find(role="menu item", name="^100 MB$"))
        nora.find(name=said(nora, "storage_limit"), description="^100 MB$", timeout=30)

        # The data moved so far, in total and per kind of traffic.
        press(nora, "data_used")
        nora.find(role="list item", name=said(nora, "data_used_total"), timeout=30)
        nora.find(role="list item", name=said(nora, "data_used_messages"))
        # Reset from its row; the question is answered with the same words.
        press(nora, "data_used_reset")
        dialog_button = nora.find_all(role="push button", name=said(nora, "data_used_reset"))[-1]
        nora.act(dialog_button)
        nora.find(role="label", name=said(nora, "data_used_since", date=today()), timeout=30)


if __name__ == "__main__":
    unittest.main()
