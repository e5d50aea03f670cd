'''A ModemManager for python3-dbusmock: one modem that sends SMS.

The daemon's objects as an SMS sender meets them:
  /org/freedesktop/ModemManager1           ObjectManager (+ the manager)
  /org/freedesktop/ModemManager1/Modem/0   Modem, Modem.Modem3gpp, Modem.Messaging
  /org/freedesktop/ModemManager1/SMS/N     Sms, made by Messaging.Create

Messaging.Create checks the modem is enabled (State >= 6, else
Core.WrongState) and that number and text are given (Core.InvalidArgs).
Sms.Send records (number, text), sets State sent (5) and a MessageReference,
refuses a second Send, and when a delivery report was asked for adds a
status-report message (PduType 3, same MessageReference) 100 ms later,
announced by Messaging.Added(path, true).

Parameters (-p JSON), all optional:
  modems          0: no modem object at all
  state           Modem.State (8: registered); -1 failed
  failed_reason   Modem.StateFailedReason (2: sim-missing)
  messaging       false: no Messaging interface (default: true unless state < 0)
  create_error    D-Bus error name Create raises (e.g. ...Error.Core.Unauthorized)
  send_error      D-Bus error name Send raises
  send_failures   how many Sends raise send_error before they work again (default: all)
  send_silent     true: Send never answers (and the mock answers nothing more)
  silent_numbers  numbers whose Send never answers, while the others' do
  delivery_state  DeliveryState of the status reports (0: completed-received)
  sim_iccid       the SIM's SimIdentifier (default 8900000000000000001); no SIM
                  object when failed_reason is 2 (sim-missing)

Mock methods on the root object (org.freedesktop.DBus.Mock):
  GetSent() -> a(ss)      every (number, text) sent, in order
  SetSendError(s)         the error later Sends raise ('' for none)
  RemoveSim()             the SIM pulled: Modem.Sim '/', State failed (-1) with
                          StateFailedReason sim-missing (2), the SIM object and
                          Messaging gone, as the daemon leaves a modem without SIM
  InsertSim(s)            a SIM with that SimIdentifier put in (the one in is
                          replaced): a new SIM object, Modem.Sim to it, State
                          registered (8), Messaging back
  SetModemState(i)        Modem.State as flight mode or a disable leaves it (3)
  ReprobeModem(s)         the modem goes away and is back 100 ms later, as the daemon
                          re-probes one whose SIM tray opened: with a card of that
                          SimIdentifier in, or none ('')
'''

import time

import dbus
import dbus.service
from gi.repository import GLib

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.ModemManager1'
MAIN_OBJ = '/org/freedesktop/ModemManager1'
MAIN_IFACE = 'org.freedesktop.ModemManager1'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

MODEM = '/org/freedesktop/ModemManager1/Modem/0'
MODEM_IFACE = 'org.freedesktop.ModemManager1.Modem'
MESSAGING_IFACE = 'org.freedesktop.ModemManager1.Modem.Messaging'
SMS_IFACE = 'org.freedesktop.ModemManager1.Sms'
ERROR = 'org.freedesktop.ModemManager1.Error'

state = {}


def fail(name, text):
    raise dbus.exceptions.DBusException(text, name=name)


def load(mock, parameters):
    state.clear()
    state.update(sent=[], next_sms=0, next_ref=1, params=parameters,
                 send_error=parameters.get('send_error', ''),
                 send_failures=int(parameters.get('send_failures', -1)))
    mock.AddProperties(MAIN_IFACE, {'Version': '1.20-kelvora-mock'})
    if int(parameters.get('modems', 1)) < 1:
        return
    modem_state = int(parameters.get('state', 8))
    mock.AddObject(MODEM, MODEM_IFACE, {
        'State': dbus.Int32(modem_state),
        'StateFailedReason': dbus.UInt32(int(parameters.get('failed_reason', 0))),
        'Manufacturer': 'Kelvora', 'Model': 'mock modem',
        'Sim': dbus.ObjectPath('/org/freedesktop/ModemManager1/SIM/0'),
    }, [])
    modem = mockobject.objects[MODEM]
    add_sim_card(mock, modem, parameters)
    modem.AddProperties('org.freedesktop.ModemManager1.Modem.Modem3gpp', {
        'RegistrationState': dbus.UInt32(1 if modem_state >= 8 else 2),
        'OperatorName': 'Mock Net',
    })
    if parameters.get('messaging', modem_state >= 0):
        modem.AddProperties(MESSAGING_IFACE, {'Messages': dbus.Array([], signature='o')})
        modem.AddMethod(MESSAGING_IFACE, 'Create', 'a{sv}', 'o', create)
        modem.AddMethod(MESSAGING_IFACE, 'Delete', 'o', '', delete)
    add_location(modem, parameters)
    mock.object_manager_emit_added(MODEM)


def new_sms(modem, props, received):
    path = f'/org/freedesktop/ModemManager1/SMS/{state["next_sms"]}'
    state['next_sms'] += 1
    fields = {'State': dbus.UInt32(0), 'PduType': dbus.UInt32(2), 'Number': '', 'Text': '',
              'DeliveryReportRequest': False, 'MessageReference': dbus.UInt32(0),
              'DeliveryState': dbus.UInt32(0x100)}
    fields.update(props)
    mockobject.objects[MAIN_OBJ].AddObject(path, SMS_IFACE, fields, [])
    mockobject.objects[path].AddMethod(SMS_IFACE, 'Send', '', '', send)
    if fields['Number'] in state['params'].get('silent_numbers', []):
        # Answered by nobody: an asynchronous method that never replies, so
        # the mock goes on serving the other texts.
        never = dbus.service.method(SMS_IFACE, in_signature='', out_signature='',
                                    async_callbacks=('_ok', '_err'))(lambda self, _ok, _err: None)
        never.__name__ = 'Send'
        mockobject.objects[path].methods[SMS_IFACE]['Send'] = ('', '', '', never)
    messages = list(modem.Get(MESSAGING_IFACE, 'Messages')) + [dbus.ObjectPath(path)]
    modem.UpdateProperties(MESSAGING_IFACE, {'Messages': dbus.Array(messages, signature='o')})
    modem.EmitSignal(MESSAGING_IFACE, 'Added', 'ob', [dbus.ObjectPath(path), received])
    return path


def create(self, props):
    if state['params'].get('create_error'):
        fail(state['params']['create_error'], 'Create refused (mock)')
    if int(self.Get(MODEM_IFACE, 'State')) < 6:
        fail(ERROR + '.Core.WrongState', 'Cannot create SMS: device not yet enabled')
    if not props.get('number') or props.get('text') is None:
        fail(ERROR + '.Core.InvalidArgs', "Invalid properties: 'number' and 'text' are required")
    return dbus.ObjectPath(new_sms(self, {
        'Number': str(props['number']), 'Text': str(props['text']),
        'DeliveryReportRequest': bool(props.get('delivery-report-request', False))}, False))


def delete(self, path):
    messages = [p for p in self.Get(MESSAGING_IFACE, 'Messages') if p != path]
    if len(messages) == len(self.Get(MESSAGING_IFACE, 'Messages')):
        fail(ERROR + '.Core.NotFound', f"No SMS found with path '{path}'")
    mockobject.objects[MAIN_OBJ].RemoveObject(path)
    self.UpdateProperties(MESSAGING_IFACE, {'Messages': dbus.Array(messages, signature='o')})


def send(self):
    if int(self.Get(SMS_IFACE, 'State')) == 5:
        fail(ERROR + '.Core.Failed', 'This SMS was already sent, cannot send it again')
    if state['params'].get('send_silent'):
        time.sleep(3600)  # a modem that never answers; the test ends the mock
    if state['send_error'] and state['send_failures'] != 0:
        state['send_failures'] -= 1
        fail(state['send_error'], "Couldn't send SMS (mock)")
    ref = state['next_ref']
    state['next_ref'] = ref % 255 + 1
    number, text = str(self.Get(SMS_IFACE, 'Number')), str(self.Get(SMS_IFACE, 'Text'))
    state['sent'].append((number, text))
    self.UpdateProperties(SMS_IFACE, {'State': dbus.UInt32(5), 'MessageReference': dbus.UInt32(ref)})
    if bool(self.Get(SMS_IFACE, 'DeliveryReportRequest')):
        modem = mockobject.objects[MODEM]
        report = {'State': dbus.UInt32(3), 'PduType': dbus.UInt32(3), 'Number': number,
                  'MessageReference': dbus.UInt32(ref),
                  'DeliveryState': dbus.UInt32(int(state['params'].get('delivery_state', 0)))}
        GLib.timeout_add(100, lambda: new_sms(modem, report, True) and False)


# ---- Modem.Location: where the modem says it is ----
#
# Parameters (-p JSON), all optional; with neither source there is no
# Location interface at all:
#   location_cell   the 3GPP source's value, as the daemon gives it:
#                   "MCC,MNC,LAC,CI,TAC" with LAC, CI and TAC in hex ("" : the
#                   source is there, with no cell yet)
#   location_gps    [latitude, longitude] for the GPS raw source ([] : there,
#                   with no fix yet)
#   location_setup_error   D-Bus error name Setup raises
# Setup(sources, signal) enables the sources asked for (Core.Unsupported for
# one the modem lacks) and, with signal, keeps the Location property current
# (PropertiesChanged). GetLocation gives the enabled sources' values.
# Mock methods: SetLocation(s cell, ad gps) changes them (a move);
# GetLocationSetups() -> a(ub) every Setup call, in order; RemoveModem() the
# modem goes (unplugged, or its driver gone).

LOCATION_IFACE = 'org.freedesktop.ModemManager1.Modem.Location'
LOCATION_3GPP, LOCATION_GPS_RAW = 1, 2


def add_location(modem, parameters):
    state.update(location_setups=[], location_cell=parameters.get('location_cell'),
                 location_gps=parameters.get('location_gps'))
    caps = (LOCATION_3GPP if 'location_cell' in parameters else 0) | \
        (LOCATION_GPS_RAW if 'location_gps' in parameters else 0)
    if not caps:
        return
    modem.AddProperties(LOCATION_IFACE, {
        'Capabilities': dbus.UInt32(caps), 'Enabled': dbus.UInt32(0), 'SignalsLocation': False,
        'Location': dbus.Dictionary({}, signature='uv'), 'GpsRefreshRate': dbus.UInt32(30)})
    modem.AddMethod(LOCATION_IFACE, 'Setup', 'ub', '', location_setup)
    modem.AddMethod(LOCATION_IFACE, 'GetLocation', '', 'a{uv}', lambda self: location_now(self))


def location_now(modem):
    enabled = int(modem.Get(LOCATION_IFACE, 'Enabled'))
    out = {}
    if enabled & LOCATION_3GPP and state['location_cell']:
        out[dbus.UInt32(LOCATION_3GPP)] = dbus.String(state['location_cell'], variant_level=1)
    gps = state['location_gps']
    if enabled & LOCATION_GPS_RAW and gps:
        out[dbus.UInt32(LOCATION_GPS_RAW)] = dbus.Dictionary({
            'latitude': dbus.Double(gps[0]), 'longitude': dbus.Double(gps[1]), 'altitude': dbus.Double(35.0),
            'utc-time': time.strftime('%H%M%S.00', time.gmtime())}, signature='sv', variant_level=1)
    return dbus.Dictionary(out, signature='uv')


def announce_location(modem):
    location = location_now(modem) if bool(modem.Get(LOCATION_IFACE, 'SignalsLocation')) else \
        dbus.Dictionary({}, signature='uv')
    modem.props[LOCATION_IFACE]['Location'] = location
    modem.EmitSignal('org.freedesktop.DBus.Properties', 'PropertiesChanged', 'sa{sv}as', [
        LOCATION_IFACE, dbus.Dictionary({'Location': dbus.Dictionary(location, signature='uv', variant_level=1),
                                         'Enabled': modem.Get(LOCATION_IFACE, 'Enabled'),
                                         'SignalsLocation': modem.Get(LOCATION_IFACE, 'SignalsLocation')},
                                        signature='sv'),
        dbus.Array([], signature='s')])


def location_setup(self, sources, signal):
    state['location_setups'].append((int(sources), bool(signal)))
    if state['params'].get('location_setup_error'):
        fail(state['params']['location_setup_error'], 'Cannot set up location (mock)')
    if int(sources) & ~int(self.Get(LOCATION_IFACE, 'Capabilities')):
        fail(ERROR + '.Core.Unsupported', 'Cannot enable unsupported location sources')
    self.props[LOCATION_IFACE]['Enabled'] = dbus.UInt32(sources)
    self.props[LOCATION_IFACE]['SignalsLocation'] = dbus.Boolean(signal)
    announce_location(self)


@dbus.service.method(MOCK_IFACE, in_signature='sad', out_signature='')
def SetLocation(_self, cell, gps):
    state['location_cell'] = str(cell)
    state['location_gps'] = [float(x) for x in gps]
    announce_location(mockobject.objects[MODEM])


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def RemoveModem(_self):
    main = mockobject.objects[MAIN_OBJ]
    main.object_manager_emit_removed(MODEM)
    main.RemoveObject(MODEM)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(ub)')
def GetLocationSetups(_self):
    return dbus.Array([dbus.Struct(s, signature='ub') for s in state['location_setups']], signature='(ub)')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(ss)')
def GetSent(_self):
    return dbus.Array([dbus.Struct(s, signature='ss') for s in state['sent']], signature='(ss)')


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def SetSendError(_self, name):
    state['send_error'] = str(name)
    state['send_failures'] = -1


# ---- the SIM card and the modem's state, as a thief changes them ----

SIM_IFACE = 'org.freedesktop.ModemManager1.Sim'


def add_sim_card(mock, modem, parameters):
    state['next_sim'] = 0
    if int(parameters.get('failed_reason', 0)) == 2:
        modem.props[MODEM_IFACE]['Sim'] = dbus.ObjectPath('/')
        return
    modem.props[MODEM_IFACE]['Sim'] = dbus.ObjectPath(new_sim_card(mock, parameters.get('sim_iccid', '8900000000000000001')))


def new_sim_card(main, iccid):
    path = f'/org/freedesktop/ModemManager1/SIM/{state["next_sim"]}'
    state['next_sim'] += 1
    main.AddObject(path, SIM_IFACE, {'Active': True, 'SimIdentifier': str(iccid), 'Imsi': '001010000000001',
                                     'OperatorName': 'Mock Net'}, [])
    main.object_manager_emit_added(path)
    return path


def set_modem(modem, props):
    # dbusmock cannot wrap an object path in a variant itself.
    changed = {}
    for name, value in props.items():
        modem.props[MODEM_IFACE][name] = value
        changed[name] = (dbus.ObjectPath(value, variant_level=1) if isinstance(value, dbus.ObjectPath)
                         else value.__class__(value, variant_level=1))
    modem.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as',
                     [MODEM_IFACE, dbus.Dictionary(changed, signature='sv'), dbus.Array([], signature='s')])


def drop_sim_card(main, modem):
    old = str(modem.props[MODEM_IFACE]['Sim'])
    if old != '/' and old in mockobject.objects:
        main.object_manager_emit_removed(old)
        main.RemoveObject(old)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def RemoveSim(self):
    modem = mockobject.objects[MODEM]
    drop_sim_card(self, modem)
    set_modem(modem, {'Sim': dbus.ObjectPath('/'), 'State': dbus.Int32(-1), 'StateFailedReason': dbus.UInt32(2)})
    if MESSAGING_IFACE in modem.props:
        del modem.props[MESSAGING_IFACE]
        self.EmitSignal('org.freedesktop.DBus.ObjectManager', 'InterfacesRemoved', 'oas',
                        [dbus.ObjectPath(MODEM), dbus.Array([MESSAGING_IFACE], signature='s')])


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def InsertSim(self, iccid):
    modem = mockobject.objects[MODEM]
    drop_sim_card(self, modem)
    path = new_sim_card(self, iccid)
    if MESSAGING_IFACE not in modem.props:
        modem.AddProperties(MESSAGING_IFACE, {'Messages': dbus.Array([], signature='o')})
        modem.AddMethod(MESSAGING_IFACE, 'Create', 'a{sv}', 'o', create)
        modem.AddMethod(MESSAGING_IFACE, 'Delete', 'o', '', delete)
        self.EmitSignal('org.freedesktop.DBus.ObjectManager', 'InterfacesAdded', 'oa{sa{sv}}',
                        [dbus.ObjectPath(MODEM), {MESSAGING_IFACE: modem.props[MESSAGING_IFACE]}])
    set_modem(modem, {'Sim': dbus.ObjectPath(path), 'State': dbus.Int32(8), 'StateFailedReason': dbus.UInt32(0)})


@dbus.service.method(MOCK_IFACE, in_signature='i', out_signature='')
def SetModemState(_self, value):
    set_modem(mockobject.objects[MODEM], {'State': dbus.Int32(value)})


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def ReprobeModem(self, iccid):
    modem = mockobject.objects[MODEM]
    drop_sim_card(self, modem)
    self.object_manager_emit_removed(MODEM)
    modem.remove_from_connection()
    del mockobject.objects[MODEM]

    def back():
        props = modem.props[MODEM_IFACE]
        if iccid:
            props.update(Sim=dbus.ObjectPath(new_sim_card(self, iccid)), State=dbus.Int32(8),
                         StateFailedReason=dbus.UInt32(0))
        else:
            props.update(Sim=dbus.ObjectPath('/'), State=dbus.Int32(-1), StateFailedReason=dbus.UInt32(2))
            modem.props.pop(MESSAGING_IFACE, None)
        modem.add_to_connection(self.connection, MODEM)
        mockobject.objects[MODEM] = modem
        self.object_manager_emit_added(MODEM)
        return False
    GLib.timeout_add(100, back)
