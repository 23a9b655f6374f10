"""What people do in the program, step by step, as they do it: reading the
screen (through the accessibility tree) in their own language, typing and
clicking."""

import re

PASSWORD = "correct horse battery staple"


def said(person, key, **values):
    """The pattern of a text of the program as the person reads it."""
    text = person.words[key]
    for name, value in values.items():
        text = text.replace("{" + name + "}", value)
    return "^" + re.escape(text) + "$"


def fill(person, key, text):
    """Clicks into the text field of that label and types the text."""
    field = person.find(role="text", name=said(person, key), states=["enabled"])
    person.click(field)
    person.find(role="text", name=said(person, key), states=["focused"])
    person.type(text)
    return field


def press(person, key, role="push button", timeout=20):
    """Presses the button of that label, as a screen reader's user does."""
    button = person.find(role=role, name=said(person, key), states=["enabled"], timeout=timeout)
    person.act(button)
    return button


def sign_up(person, service, email, username, display_name):
    """Creates an account through the sign-up screens, with the code from the mailbox."""
    press(person, "create_account")
    mails_before = len(service.mails())
    fill(person, "email", email)
    press(person, "signup_send_code")
    code = service.code(email, "signup", after=mails_before)
    # The code field takes the focus once the code is sent; six digits check it.
    person.find(role="text", name=said(person, "signup_code"), states=["focused"])
    person.type(code)
    fill(person, "display_name", display_name)
    fill(person, "username", username)
    fill(person, "password", PASSWORD)
    fill(person, "password_confirm", PASSWORD)
    press(person, "create_account")
