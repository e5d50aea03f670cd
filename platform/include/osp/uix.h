// Sensors.
#pragma once

#include <osp/base.h>

#include <memory>

namespace Osp::Uix {

using Osp::Base::result;

enum SensorType { SENSOR_TYPE_ACCELERATION = 0, SENSOR_TYPE_MAGNETIC = 1, SENSOR_TYPE_PROXIMITY = 2 };

enum SensorDataKey {
    ACCELERATION_DATA_KEY_TIMESTAMP = 0,
    ACCELERATION_DATA_KEY_X = 1,
    ACCELERATION_DATA_KEY_Y = 2,
    ACCELERATION_DATA_KEY_Z = 3,
};

// GetValue is overloaded on the out parameter, so the type of the caller's variable picks the
// version. An int or double variable binds to neither reference and does not compile.
class SensorData {
public:
    virtual ~SensorData();
    virtual result GetValue(SensorDataKey key, float& value) const = 0;
    virtual result GetValue(SensorDataKey key, long& value) const = 0;
};

class ISensorEventListener {
public:
    virtual ~ISensorEventListener();
    virtual void OnDataReceived(SensorType sensorType, SensorData& sensorData, result r) = 0;
};

class SensorManager : public Osp::Base::Object {
public:
    SensorManager();
    ~SensorManager() override;
    SensorManager(const SensorManager&) = delete;
    SensorManager& operator=(const SensorManager&) = delete;
    // May be called again on the same object; it then succeeds and keeps the
    // registrations it has.
    result Construct();
    bool IsAvailable(SensorType type) const;
    // True when the sensor is there but its readings cannot be had in full
    // now, because another program holds it (on a phone, the shell's screen
    // rotation): a listener then gets only coarse samples, or none, until
    // they come back.
    bool IsReadingBlocked(SensorType type) const;
    // Samples every `interval` ms of device time.
    result AddSensorListener(const ISensorEventListener& listener, SensorType type, long interval,
                             bool dataChanged);
    result RemoveSensorListener(const ISensorEventListener& listener);

    // Declared only; shared_ptr can hold an incomplete type, which keeps the definition out of
    // this header.
    struct Registration;

private:
    bool constructed_ = false;
    std::shared_ptr<Registration> reg_;
};

}  // namespace Osp::Uix
