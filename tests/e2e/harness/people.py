"""What people do in the program, step by step, as they do it: reading the
screen (through the accessibility tree) in their own language, typing and
clicking."""

import re
import time

from harness.person import DriverError, made_anew

PASSWORD = "correct horse battery staple"
# A text field, plain or hiding what is typed.
TEXT_FIELD = "(password )?text"


def said(person, key, **values):
    """The pattern of a text of the program as the person reads it."""
    text = person.words[key]
    for name, value in values.items():
        text = text.replace("{" + name + "}", value)
    return "^" + re.escape(text) + "$"


def fill(person, key, text, attempts=3):
    """Clicks into the text field of that label and types the text, and looks
    that the field holds it: a screen that redraws itself while the person
    types loses what was typed, and the person types it again."""
    for attempt in range(attempts):
        field = person.find(role=TEXT_FIELD, name=said(person, key), states=["enabled"])
        try:
            person.click(field)
        except DriverError as error:
            # The field was made anew between looking and clicking: look again.
            if not made_anew(error):
                raise
            continue
        person.find(role=TEXT_FIELD, name=said(person, key), states=["focused"])
        if attempt:
            person.key("ctrl+a")
        person.type(text)
        # A password field shows dots: only a plain field can be read back.
        if field["role"] != "text" or person.find_all(role="text", name=said(person, key), text=f"^{re.escape(text)}$",
                                                      timeout=3, none_found_ok=True):
            return field
    raise AssertionError(f"{person.name} cannot type into {person.words[key]!r}")


def press(person, key, role="push button", timeout=20, attempts=3):
    """Presses the button of that label, as a screen reader's user does. A
    screen that made the button anew between looking and pressing is looked
    at again."""
    for attempt in range(attempts):
        button = person.find(role=role, name=said(person, key), states=["enabled"], timeout=timeout)
        try:
            person.act(button)
            return button
        except DriverError as error:
            if not made_anew(error) or attempt == attempts - 1:
                raise


def click(person, attempts=3, **query):
    """Clicks the control that matches the query with the pointer. A screen
    that made the control anew between looking and clicking is looked at again."""
    for attempt in range(attempts):
        control = person.find(**query)
        try:
            return person.click(control)
        except DriverError as error:
            if not made_anew(error) or attempt == attempts - 1:
                raise


def open_settings_entry(person, entry):
    """Finds a settings entry with the settings' search and opens it beside
    the home, then closes the search."""
    press(person, "settings", role="page tab")
    press(person, "settings_search")
    fill(person, "settings_search", person.words[entry])
    press(person, entry)
    press(person, "search_clear")


def sign_up(person, service, email, username, display_name):
    """Creates an account through the sign-up screens, with the code from the mailbox."""
    press(person, "create_account")
    mails_before = len(service.mails())
    fill(person, "email", email)
    press(person, "signup_send_code")
    code = service.code(email, "signup-code", after=mails_before)
    # The code field takes the focus once the code is sent; six digits check it.
    person.find(role="text", name=said(person, "signup_code"), states=["focused"])
    person.type(code)
    fill(person, "display_name", display_name)
    fill(person, "username", username)
    fill(person, "password", PASSWORD)
    fill(person, "password_confirm", PASSWORD)
    press(person, "create_account")


def sign_in(person, email):
    """Signs in to an existing account from the log-in screen."""
    fill(person, "email", email)
    fill(person, "password", PASSWORD)
    press(person, "login")


def finish_onboarding(person, secret_code):
    """The steps after sign-up: the recovery key written down, a secret code,
    no passkey and no second factor for now."""
    key = person.find(role="text", name=r"^[0-9A-Z]{4}([- ][0-9A-Z]{4})+$", timeout=60)
    last_group = re.split(r"[- ]", key["name"])[-1]
    fill(person, "e2ee_recovery_confirm", last_group)
    press(person, "e2ee_recovery_done")
    fill(person, "lock_code_hint", secret_code)
    fill(person, "lock_code_confirm", secret_code)
    press(person, "onb_continue")
    # Steps that do not apply here are not shown; each one left is put off.
    deadline = time.monotonic() + 60
    while not person.shows(role="page tab", name=said(person, "conversations")):
        if time.monotonic() > deadline:
            raise TimeoutError(f"{person.name}: the onboarding does not end")
        for key in ("onb_later", "onb_later_done"):
            if person.shows(role="push button", name=said(person, key), states=["enabled"]):
                try:
                    press(person, key, timeout=2)
                except DriverError:
                    # The step went on between looking and pressing: look again.
                    pass
                break
    person.find(role="page tab", name=said(person, "conversations"), states=["selected"])


def open_section(person, key):
    """Goes to a section of the program through its navigation tab."""
    person.act(person.find(role="page tab", name=said(person, key)))


def add_contact_by_email(person, email):
    """From the contacts section: the add button, the address, the send button."""
    press(person, "add_contact_title")
    fill(person, "add_email_hint", email)
    press(person, "add_by_email")
    # The field empties once the service has answered.
    person.find(role="text", name=said(person, "add_email_hint"), text="^$")


def accept_request(person, name):
    """From the contacts section: the requests tab, then the request's accept button."""
    person.act(person.find(role="page tab", name="^" + re.escape(person.words["requests"]) + ", 1$"))
    request = dict(role="push button", name=f"^{re.escape(name)}, @")
    person.find(**request)
    press(person, "accept")
    # The request leaves the tab once the service has answered.
    person.gone(**request, timeout=30)
