"""The person's desktop portal on their session bus: the colour scheme they
chose (org.freedesktop.appearance color-scheme: 0 no preference, 1 dark,
2 light) and the file chooser, where the person picks the files listed in a
file (one path a line; none listed: they cancel), as the desktop's own
chooser would answer.

Run as: desktop_portal.py SCHEME [CHOICES]; it prints "ready" once it owns its name."""

import sys
from urllib.parse import quote

from gi.repository import Gio, GLib

INTERFACES = """
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadAll">
      <arg type="as" name="namespaces" direction="in"/>
      <arg type="a{sa{sv}}" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="SaveFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""
PATH = "/org/freedesktop/portal/desktop"


def chosen(choices):
    if not choices:
        return []
    try:
        with open(choices, encoding="utf-8") as listed:
            return [line.strip() for line in listed if line.strip()]
    except FileNotFoundError:
        return []


def main():
    settings = {("org.freedesktop.appearance", "color-scheme"): GLib.Variant("u", int(sys.argv[1]))}
    choices = sys.argv[2] if len(sys.argv) > 2 else None
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
    loop = GLib.MainLoop()

    def settings_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Read":
            key = tuple(parameters.unpack())
            if key in settings:
                invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", settings[key]),)))
            else:
                invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
        else:
            grouped = {}
            for (group, key), value in settings.items():
                grouped.setdefault(group, {})[key] = value
            invocation.return_value(GLib.Variant("(a{sa{sv}})", (grouped,)))

    def chooser_call(connection, sender, path, interface, method, parameters, invocation):
        options = parameters.unpack()[2]
        token = options.get("handle_token", "request")
        handle = f"{PATH}/request/{sender[1:].replace('.', '_')}/{token}"
        invocation.return_value(GLib.Variant("(o)", (handle,)))
        files = chosen(choices)
        if files:
            uris = ["file://" + quote(path) for path in files]
            answer = (0, {"uris": GLib.Variant("as", uris)})
        else:
            answer = (1, {})
        connection.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                               GLib.Variant("(ua{sv})", answer))

    def get_property(connection, sender, path, interface, name):
        return GLib.Variant("u", 2 if interface.endswith("Settings") else 3)

    def acquired(connection, name):
        connection.register_object(PATH, node.interfaces[0], settings_call, get_property, None)
        connection.register_object(PATH, node.interfaces[1], chooser_call, get_property, None)

    def owned(connection, name):
        print("ready", flush=True)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                     acquired, owned, lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
