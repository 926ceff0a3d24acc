"""A stand-in for logind, for the stand-in lamp driver's tests: the user's
display session, whose SetBrightness is written down in a file, or refused,
or, with "hang_on", written down and then answered only after 3 s when it
turns the LED on.

Loaded by python3-dbusmock on a private bus:
    python3 -m dbusmock --system --template mock_logind.py \
        --parameters '{"uid": 1000, "log": "/path/calls", "refuse": false, "hang_on": false}'
"""
import dbus

BUS_NAME = 'org.freedesktop.login1'
MAIN_OBJ = '/org/freedesktop/login1'
MAIN_IFACE = 'org.freedesktop.login1.Manager'
SYSTEM_BUS = True

SESSION = '/org/freedesktop/login1/session/c2'


def load(mock, parameters):
    uid = int(parameters['uid'])
    user = f'/org/freedesktop/login1/user/_{uid}'
    mock.AddMethod(MAIN_IFACE, 'GetUser', 'u', 'o',
                   f'if args[0] != {uid}:\n'
                   '    raise dbus.exceptions.DBusException("no such user", '
                   'name="org.freedesktop.login1.NoSuchUser")\n'
                   f'ret = dbus.ObjectPath("{user}")')
    mock.AddObject(user, 'org.freedesktop.login1.User',
                   {'Display': dbus.Struct(('c2', dbus.ObjectPath(SESSION)), signature='so')}, [])
    if parameters.get('refuse'):
        set_brightness = ('raise dbus.exceptions.DBusException("Not in control", '
                          'name="org.freedesktop.login1.NotInControl")')
    else:
        set_brightness = (f'open({parameters["log"]!r}, "a").write('
                          '"%s %s %d\\n" % (args[0], args[1], args[2]))')
    if parameters.get('hang_on'):
        set_brightness += '\nif args[2] != 0:\n    import time\n    time.sleep(3)'
    mock.AddObject(SESSION, 'org.freedesktop.login1.Session', {},
                   [('SetBrightness', 'ssu', '', set_brightness)])
