"""What people do in the program, step by step, as they do it: reading the
screen through the accessibility tree, typing and clicking."""

PASSWORD = "correct horse battery staple"


def fill(person, field_name, text):
    """Clicks into the text field of that name and types the text."""
    field = person.find(role="text", name=f"^{field_name}$")
    person.click(field)
    person.type(text)
    return field


def press(person, name, role="push button", timeout=20):
    """Presses the button of that name, as a screen reader's user does."""
    button = person.find(role=role, name=name, states=["enabled"], timeout=timeout)
    person.act(button)
    return button


def sign_up(person, service, email, username, display_name):
    """Creates an account through the sign-up screens, with the code from the mailbox."""
    press(person, "^Create an account$")
    # The terms come first when the service asks for them.
    terms = person.find_all(role="push button", name="^Accept", timeout=5) if _shows(person, "^Accept") else []
    if terms:
        person.act(terms[0])
    mails_before = len(service.mails())
    fill(person, "E-mail", email)
    press(person, "^Get a code$")
    code = service.code(email, "signup", after=mails_before)
    # The code field takes the focus once the code is sent; six digits check it.
    person.find(role="text", name="^Confirmation code$", states=["focused"])
    person.type(code)
    fill(person, "Display name", display_name)
    fill(person, "Username", username)
    fill(person, "Password", PASSWORD)
    fill(person, "Confirm password", PASSWORD)
    press(person, "^Create an account$")


def _shows(person, name):
    try:
        person.find(role="push button", name=name, timeout=3)
        return True
    except AssertionError:
        return False
