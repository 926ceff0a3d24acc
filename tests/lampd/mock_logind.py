"""A stand-in for logind, for the stand-in lamp driver's tests: the user's
display session on a seat ("seat", "" for none), in its foreground or not
("active"), whose SetBrightness is written down in a file and carried out on
the LED of that name in the folder the test declares for the machine's LED
class ("leds"), or refused, or, with "hang_on", written down and then answered
only after 3 s when it turns the LED on.

Loaded by python3-dbusmock on a private bus:
    python3 -m dbusmock --system --template mock_logind.py \
        --parameters '{"uid": 1000, "log": "/path/calls", "leds": "/path/leds",
                       "seat": "seat0", "active": true, "refuse": false, "hang_on": false}'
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
                          '"%s %s %d\\n" % (args[0], args[1], args[2]))\n'
                          'import os\n'
                          f'led = os.path.join({parameters["leds"]!r}, args[1], "brightness")\n'
                          'os.chmod(led, 0o644)\n'
                          'open(led, "w").write("%d\\n" % args[2])\n'
                          'os.chmod(led, 0o444)')
    if parameters.get('hang_on'):
        set_brightness += '\nif args[2] != 0:\n    import time\n    time.sleep(3)'
    seat = parameters.get('seat', 'seat0')
    seat_path = f'/org/freedesktop/login1/seat/{seat}' if seat else '/'
    mock.AddObject(SESSION, 'org.freedesktop.login1.Session',
                   {'Seat': dbus.Struct((seat, dbus.ObjectPath(seat_path)), signature='so'),
                    'Active': dbus.Boolean(parameters.get('active', True))},
                   [('SetBrightness', 'ssu', '', set_brightness)])
