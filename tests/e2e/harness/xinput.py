"""Real key and pointer events on one X display, through the XTest extension."""

import time

from Xlib import X, XK, display
from Xlib.protocol import event
from Xlib.ext import xtest

# Keys by the names the scenarios use.
_NAMED_KEYS = {
    "Return": "Return", "Enter": "Return", "Tab": "Tab", "Escape": "Escape", "Esc": "Escape",
    "BackSpace": "BackSpace", "Delete": "Delete", "Up": "Up", "Down": "Down", "Left": "Left",
    "Right": "Right", "Home": "Home", "End": "End", "space": "space", "PageUp": "Prior",
    "PageDown": "Next", "F10": "F10",
}
KEYMAP_SETTLE_SECONDS = 0.3
_MODIFIERS = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}


class Input:
    def __init__(self, display_name):
        self._display = display.Display(display_name)
        self._spare = self._spare_keycodes()
        self._placed = {}  # character: the spare key it is on

    def _spare_keycodes(self):
        """Keycodes that the keymap leaves empty: typed text is mapped onto them."""
        first = self._display.display.info.min_keycode
        count = self._display.display.info.max_keycode - first + 1
        mapping = self._display.get_keyboard_mapping(first, count)
        spare = [first + index for index, syms in enumerate(mapping) if not any(syms)]
        if len(spare) < 8:
            raise RuntimeError("the X keymap has no room for typed text")
        return spare

    def _keycode(self, keysym_name):
        keycode = self._display.keysym_to_keycode(XK.string_to_keysym(keysym_name))
        if not keycode:
            raise ValueError(f"no key for {keysym_name}")
        return keycode

    def _tap(self, keycode):
        xtest.fake_input(self._display, X.KeyPress, keycode)
        xtest.fake_input(self._display, X.KeyRelease, keycode)

    def key(self, combination):
        """Presses a key or a combination such as "ctrl+f" or "shift+Tab"."""
        *modifiers, name = combination.split("+")
        held = [self._keycode(_MODIFIERS[modifier]) for modifier in modifiers]
        for keycode in held:
            xtest.fake_input(self._display, X.KeyPress, keycode)
        if name in _NAMED_KEYS:
            self._tap(self._keycode(_NAMED_KEYS[name]))
        else:
            self._type_with_modifiers(name)
        for keycode in reversed(held):
            xtest.fake_input(self._display, X.KeyRelease, keycode)
        self._display.sync()

    def _type_with_modifiers(self, letter):
        keycode = self._display.keysym_to_keycode(XK.string_to_keysym(letter))
        if not keycode:
            raise ValueError(f"no key for {letter}")
        self._tap(keycode)

    def type(self, text):
        """Types text key by key, whatever its script: a character the keyboard
        lacks is put on a spare key the first time it is typed, and stays there."""
        missing = [character for character in dict.fromkeys(text)
                   if not self._typed_key(character) and character not in self._placed]
        if missing:
            if len(self._placed) + len(missing) > len(self._spare):
                self._placed.clear()
            for character in missing:
                keycode = self._spare[len(self._placed)]
                self._map_key(keycode, character)
                self._placed[character] = keycode
            self._display.sync()
            # The program reads the new keymap back from the server when told
            # of the change, and nothing tells us when it has: give it time.
            time.sleep(KEYMAP_SETTLE_SECONDS)
        for character in text:
            if character in self._placed:
                self._tap(self._placed[character])
                continue
            keycode, shifted = self._typed_key(character)
            shift = self._keycode("Shift_L")
            if shifted:
                xtest.fake_input(self._display, X.KeyPress, shift)
            self._tap(keycode)
            if shifted:
                xtest.fake_input(self._display, X.KeyRelease, shift)
        self._display.sync()

    def _typed_key(self, character):
        """The key and whether Shift is held for a character the keyboard has."""
        point = ord(character)
        if not (0x20 <= point <= 0x7E):
            return None
        keysym = XK.string_to_keysym("space") if character == " " else point
        for keycode, index in self._display.keysym_to_keycodes(keysym):
            if index in (0, 1):
                return keycode, index == 1
        return None

    def _map_key(self, keycode, character):
        point = ord(character)
        keysym = point if 0x20 <= point <= 0x7E or 0xA0 <= point <= 0xFF else 0x01000000 + point
        self._display.change_keyboard_mapping(keycode, [(keysym, keysym)])

    def click(self, x, y, button=1):
        xtest.fake_input(self._display, X.MotionNotify, x=int(x), y=int(y))
        xtest.fake_input(self._display, X.ButtonPress, button)
        xtest.fake_input(self._display, X.ButtonRelease, button)
        self._display.sync()

    def move(self, x, y):
        xtest.fake_input(self._display, X.MotionNotify, x=int(x), y=int(y))
        self._display.sync()

    def _title(self, window):
        utf8 = self._display.intern_atom("UTF8_STRING")
        name = window.get_full_property(self._display.intern_atom("_NET_WM_NAME"), utf8)
        return name.value.decode() if name else window.get_wm_name()

    def _window(self, title):
        """The shown top-level window whose title starts with that text."""
        for window in self._display.screen().root.query_tree().children:
            if window.get_attributes().map_state == X.IsViewable and (self._title(window) or "").startswith(title):
                return window
        raise LookupError(f"no window titled {title!r}")

    def focus_window(self, title):
        """Gives the window the keyboard, as a window manager does with a new window."""
        window = self._window(title)
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self._display.sync()
        return True

    def close_window(self, title):
        """Asks the window with that title to close, as a window manager's close button does."""
        delete = self._display.intern_atom("WM_DELETE_WINDOW")
        protocols = self._display.intern_atom("WM_PROTOCOLS")
        window = self._window(title)
        window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                              data=(32, [delete, X.CurrentTime, 0, 0, 0])))
        self._display.sync()
        return True

    def brightness(self, x, y, width, height):
        """The mean relative luminance (0 black .. 1 white) of what the screen shows in a rectangle."""
        image = self._display.screen().root.get_image(int(x), int(y), int(width), int(height), X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        total = 0.0
        samples = 0
        for offset in range(0, len(data) - 3, 4 * 7):  # every seventh pixel; 32-bit BGRX
            blue, green, red = data[offset], data[offset + 1], data[offset + 2]
            total += (0.2126 * red + 0.7152 * green + 0.0722 * blue) / 255
            samples += 1
        return total / max(samples, 1)
