'''xdg-desktop-portal's Inhibit for python3-dbusmock, on the session bus.

Inhibit(window, flags, options) answers at once with the request's object
path (/org/freedesktop/portal/desktop/request/SENDER/TOKEN, TOKEN from the
handle_token option, as the portal does) and sends the request's Response
only afterwards, as the portal does once its backend has acted. A request
refused (response other than 0) is gone at once; one held stays until its
Close.

Parameters (-p JSON), all optional:
  response   the Response code (0: held, 2: refused by the backend); -1:
             no Response ever (a backend that never answers)

Mock methods on the main object (org.freedesktop.DBus.Mock):
  GetRequests() -> a(uo)   every request still held: its flags and path
'''

import dbus
import dbus.service
from gi.repository import GLib

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Inhibit'
SYSTEM_BUS = False
REQUEST_IFACE = 'org.freedesktop.portal.Request'

state = {}


def load(mock, parameters):
    state.clear()
    state.update(response=int(parameters.get('response', 0)), held={})
    mock.AddProperties(MAIN_IFACE, {'version': dbus.UInt32(3)})


def respond(path):
    code = state['response']
    if code < 0:
        return False
    mockobject.objects[path].EmitSignal(REQUEST_IFACE, 'Response', 'ua{sv}',
                                        [dbus.UInt32(code), dbus.Dictionary({}, signature='sv')])
    if code != 0:
        state['held'].pop(path, None)
        mockobject.objects[MAIN_OBJ].RemoveObject(path)
    return False


@dbus.service.method(MAIN_IFACE, in_signature='sua{sv}', out_signature='o', sender_keyword='sender')
def Inhibit(self, _window, flags, options, sender=None):
    token = str(options.get('handle_token', 'request'))
    path = f'{MAIN_OBJ}/request/{sender[1:].replace(".", "_")}/{token}'
    self.AddObject(path, REQUEST_IFACE, {}, [
        ('Close', '', '', f'objects["{MAIN_OBJ}"].RemoveObject(self.path)')])
    state['held'][path] = int(flags)
    GLib.idle_add(respond, path)
    return dbus.ObjectPath(path)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(uo)')
def GetRequests(_self):
    held = [(f, p) for p, f in state['held'].items() if p in mockobject.objects]
    return dbus.Array([dbus.Struct((dbus.UInt32(f), dbus.ObjectPath(p)), signature='uo') for f, p in held],
                      signature='(uo)')
