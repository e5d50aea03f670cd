'''A GeoClue2 for python3-dbusmock: the location service as a client meets it.

  /org/freedesktop/GeoClue2/Manager       Manager: GetClient, CreateClient, DeleteClient, AddAgent
  /org/freedesktop/GeoClue2/Client/N      Client: Start, Stop, signal LocationUpdated(o old, o new);
                                          Location, DistanceThreshold, TimeThreshold, DesktopId,
                                          RequestedAccuracyLevel, Active
  /org/freedesktop/GeoClue2/Location/N    Location: Latitude, Longitude, Accuracy (m), Altitude,
                                          Speed, Heading, Description, Timestamp (tt: s, us)

GetClient gives each caller one client of its own (the same path when it
asks again), as the service does; CreateClient a new one. Start refuses, as
the service does, a client with no
DesktopId (org.freedesktop.DBus.Error.AccessDenied); else the client is
active and, unless no fix is to be had, LocationUpdated("/", new) follows
100 ms later (or, with fix_delay_ms 0, before Start's own answer, as a
service with a location at hand may send it). DesktopId and RequestedAccuracyLevel cannot change while the
client is active. Stop ends the client's signals.

Parameters (-p JSON), all optional:
  latitude, longitude, accuracy   the fix (default 48.85837, 2.29448, 25)
  age_s     how old the fix's Timestamp is, in seconds (default 0)
  fix_delay_ms   ms from Start to the first fix (default 100; 0: before Start answers)
  start_delay_ms ms Start takes to answer, as while the agent asks the user
                 (default 0); calls that come meanwhile are served first
  deny      true: Start raises AccessDenied, as with no agent or location off
  no_fix    true: Start works, but no location ever comes

Mock methods on the manager (org.freedesktop.DBus.Mock):
  MoveTo(d lat, d lon, d accuracy)   a new fix for every active client
  TurnOff()                          the location setting is turned off: every
                                     client stops (Active false), as the service
                                     does when its agent says so
  GetClients() -> a(sbsuu)           each client's path, Active, DesktopId,
                                     RequestedAccuracyLevel, DistanceThreshold
'''

import time

import dbus
import dbus.service
from gi.repository import GLib

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
LOCATION_IFACE = 'org.freedesktop.GeoClue2.Location'
PROPS_IFACE = 'org.freedesktop.DBus.Properties'
CLIENT_PREFIX = '/org/freedesktop/GeoClue2/Client/'
DENIED = 'org.freedesktop.DBus.Error.AccessDenied'

state = {}


def fail(name, text):
    raise dbus.exceptions.DBusException(text, name=name)


def main():
    return mockobject.objects[MAIN_OBJ]


def set_props(obj, iface, props):
    '''Sets and announces properties; unlike UpdateProperties it carries object paths.'''
    changed = {}
    for name, value in props.items():
        obj.props.setdefault(iface, {})[name] = value
        changed[name] = (dbus.ObjectPath(value, variant_level=1) if isinstance(value, dbus.ObjectPath)
                         else value.__class__(value, variant_level=1))
    obj.EmitSignal(PROPS_IFACE, 'PropertiesChanged', 'sa{sv}as',
                   [iface, dbus.Dictionary(changed, signature='sv'), dbus.Array([], signature='s')])


def load(mock, parameters):
    state.clear()
    state.update(clients={}, next_client=0, next_location=0, params=parameters,
                 fix=(float(parameters.get('latitude', 48.85837)), float(parameters.get('longitude', 2.29448)),
                      float(parameters.get('accuracy', 25))))
    mock.AddProperties(MAIN_IFACE, {'InUse': dbus.Boolean(False), 'AvailableAccuracyLevel': dbus.UInt32(8)})
    mock.AddMethod(MAIN_IFACE, 'CreateClient', '', 'o', lambda self: dbus.ObjectPath(new_client()))
    # Answered by who asks: a method of dbus-python's own, with the sender.
    method = dbus.service.method(MAIN_IFACE, in_signature='', out_signature='o', sender_keyword='sender')(get_client)
    method.__name__ = 'GetClient'
    mock.methods[MAIN_IFACE]['GetClient'] = ('', 'o', '', method)
    mock.AddMethod(MAIN_IFACE, 'DeleteClient', 'o', '', lambda self, path: main().RemoveObject(path))
    mock.AddMethod(MAIN_IFACE, 'AddAgent', 's', '', lambda self, agent: None)


def new_client():
    path = CLIENT_PREFIX + str(state['next_client'])
    state['next_client'] += 1
    main().AddObject(path, CLIENT_IFACE, {
        'Location': dbus.ObjectPath('/'), 'DistanceThreshold': dbus.UInt32(0), 'TimeThreshold': dbus.UInt32(0),
        'DesktopId': '', 'RequestedAccuracyLevel': dbus.UInt32(0), 'Active': dbus.Boolean(False)}, [])
    client = mockobject.objects[path]
    client.AddMethod(CLIENT_IFACE, 'Start', '', '', start)
    delay = int(state['params'].get('start_delay_ms', 0))
    if delay:
        def slow_start(obj, _ok, _err):
            def answer():
                try:
                    start(obj)
                    _ok()
                except dbus.exceptions.DBusException as e:
                    _err(e)
                return False
            GLib.timeout_add(delay, answer)
        method = dbus.service.method(CLIENT_IFACE, in_signature='', out_signature='',
                                     async_callbacks=('_ok', '_err'))(slow_start)
        method.__name__ = 'Start'
        client.methods[CLIENT_IFACE]['Start'] = ('', '', '', method)
    client.AddMethod(CLIENT_IFACE, 'Stop', '', '', stop)
    client.AddMethod(PROPS_IFACE, 'Set', 'ssv', '', set_property)
    return path


def get_client(self, sender=None):
    path = state['clients'].get(sender)
    if path not in mockobject.objects:
        path = state['clients'][sender] = new_client()
    return dbus.ObjectPath(path)


def set_property(self, iface, name, value):
    if iface == CLIENT_IFACE and name in ('DesktopId', 'RequestedAccuracyLevel') and bool(
            self.Get(CLIENT_IFACE, 'Active')):
        fail(DENIED, f'{name} cannot change while the client is active')
    if iface == CLIENT_IFACE and name in ('Location', 'Active'):
        fail('org.freedesktop.DBus.Error.PropertyReadOnly', f'{name} is read-only')
    self.UpdateProperties(iface, {name: value})


def new_location(lat, lon, acc):
    path = f'/org/freedesktop/GeoClue2/Location/{state["next_location"]}'
    state['next_location'] += 1
    when = time.time() - float(state['params'].get('age_s', 0))
    main().AddObject(path, LOCATION_IFACE, {
        'Latitude': dbus.Double(lat), 'Longitude': dbus.Double(lon), 'Accuracy': dbus.Double(acc),
        'Altitude': dbus.Double(-1.7976931348623157e308), 'Speed': dbus.Double(-1.0), 'Heading': dbus.Double(-1.0),
        'Description': '',
        'Timestamp': dbus.Struct((dbus.UInt64(int(when)), dbus.UInt64(int(when % 1 * 1e6))), signature='tt')}, [])
    return path


def deliver(client, lat, lon, acc):
    if bool(client.Get(CLIENT_IFACE, 'Active')):
        old = str(client.Get(CLIENT_IFACE, 'Location'))
        new = new_location(lat, lon, acc)
        set_props(client, CLIENT_IFACE, {'Location': dbus.ObjectPath(new)})
        client.EmitSignal(CLIENT_IFACE, 'LocationUpdated', 'oo', [dbus.ObjectPath(old), dbus.ObjectPath(new)])
    return False


def start(self):
    desktop_id = str(self.Get(CLIENT_IFACE, 'DesktopId'))
    if not desktop_id:
        fail(DENIED, "'DesktopId' property must be set")
    if state['params'].get('deny'):
        fail(DENIED, f"'{desktop_id}' disallowed, no agent for UID 1000")
    self.UpdateProperties(CLIENT_IFACE, {'Active': dbus.Boolean(True)})
    main().UpdateProperties(MAIN_IFACE, {'InUse': dbus.Boolean(True)})
    if not state['params'].get('no_fix'):
        lat, lon, acc = state['fix']
        delay = int(state['params'].get('fix_delay_ms', 100))
        if delay > 0:
            GLib.timeout_add(delay, lambda: deliver(self, lat, lon, acc))
        else:
            deliver(self, lat, lon, acc)


def stop(self):
    self.UpdateProperties(CLIENT_IFACE, {'Active': dbus.Boolean(False)})
    if not any(bool(o.Get(CLIENT_IFACE, 'Active')) for p, o in mockobject.objects.items()
               if p.startswith(CLIENT_PREFIX)):
        main().UpdateProperties(MAIN_IFACE, {'InUse': dbus.Boolean(False)})


@dbus.service.method(MOCK_IFACE, in_signature='ddd', out_signature='')
def MoveTo(_self, lat, lon, acc):
    state['fix'] = (float(lat), float(lon), float(acc))
    for path, obj in list(mockobject.objects.items()):
        if path.startswith(CLIENT_PREFIX):
            deliver(obj, *state['fix'])


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(sbsuu)')
def GetClients(_self):
    out = []
    for path, obj in sorted(mockobject.objects.items()):
        if path.startswith(CLIENT_PREFIX):
            out.append(dbus.Struct((path, bool(obj.Get(CLIENT_IFACE, 'Active')), str(obj.Get(CLIENT_IFACE, 'DesktopId')),
                                    dbus.UInt32(obj.Get(CLIENT_IFACE, 'RequestedAccuracyLevel')),
                                    dbus.UInt32(obj.Get(CLIENT_IFACE, 'DistanceThreshold'))), signature='sbsuu'))
    return dbus.Array(out, signature='(sbsuu)')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def TurnOff(_self):
    state['params']['deny'] = True
    for path, obj in list(mockobject.objects.items()):
        if path.startswith(CLIENT_PREFIX) and bool(obj.Get(CLIENT_IFACE, 'Active')):
            stop(obj)
