"""The person's desktop settings as the desktop portal serves them on their
session bus: the colour scheme they chose (org.freedesktop.appearance
color-scheme: 0 no preference, 1 dark, 2 light).

Run as: desktop_portal.py SCHEME; it prints "ready" once it owns its name."""

import sys

from gi.repository import Gio, GLib

INTERFACE = """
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
</node>
"""


def main():
    settings = {("org.freedesktop.appearance", "color-scheme"): GLib.Variant("u", int(sys.argv[1]))}
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    loop = GLib.MainLoop()

    def call(connection, sender, path, interface, method, parameters, invocation):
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

    def get_property(connection, sender, path, interface, name):
        return GLib.Variant("u", 2)

    def acquired(connection, name):
        connection.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], call, get_property, None)

    def owned(connection, name):
        print("ready", flush=True)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                     acquired, owned, lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
