/*
 * Turns the parsed options into a choice of backends and swaps them into a Device. The constructor
 * only records choices; Apply builds the objects and overwrites the device's pointers. Those
 * pointers are plain and the objects belong to Backends, so it must outlive the device's use of
 * them. Services that were not chosen keep what the device came with.
 */
#include "Backends.h"

#include "device/modem/ModemLocation.h"
#include "device/phone/ContactChain.h"
#include "device/phone/GeoClueLocation.h"
#include "device/phone/IioAccelerometer.h"
#include "device/phone/LocationChain.h"
#include "device/phone/LogindPowerHold.h"
#include "device/phone/LoudAlarm.h"
#include "device/phone/TamperWatch.h"

#include <filesystem>

namespace kv::launcher {

Backends::Backends(const Options& o) {
    const bool phone = o.device == "phone";
    // With the phone device and no --accel this becomes "iio" and the root "/sys"; "iio:/tmp/sys"
    // gives "/tmp/sys", 4 being the length of "iio:". An empty root makes Apply leave the
    // accelerometer alone.
    const std::string accel = o.accel.empty() && phone ? "iio" : o.accel;
    if (accel == "iio") accelRoot_ = "/sys";
    else if (accel.rfind("iio:", 0) == 0) accelRoot_ = accel.substr(4);
    // The headless and window devices keep their own source unless told.
    location_ = o.location.empty() && phone ? "auto" : o.location;
    logind_ = o.power == "logind" || phone;
    contactChain_ = phone;
    loudAlarm_ = phone;
    // An explicit list, "none" included, wins over the phone's default of all four.
    tamperList_ = o.tamper.empty() ? (phone ? "sim,modem,charger,power" : "none") : o.tamper;
    if (!o.contactsFile.empty())
        contactsFile_ = std::filesystem::absolute(o.contactsFile).lexically_normal().string();
}

// The loud alarm goes first: it puts the volume back before the locks go.
Backends::~Backends() {
    // loud_ was given *boost_ and the power hold, so it must go while both exist. power_ is
    // destroyed with the members, after this body.
    loud_.reset();
    boost_.reset();
}

void Backends::Apply(Device& device, const Paths& paths) {
    if (!accelRoot_.empty()) {
        iio_ = std::make_unique<phone::IioAccelerometer>(*device.clock, accelRoot_);
        std::string ignored;  // told when guard mode asks for the sensor
        // The result does not matter here: iio_ replaces device.accel even if the sensor could not
        // be opened.
        iio_->Open(ignored);
        iio_->WatchOrientationService();  // asked only when the screen rotation holds the sensor
        device.accel = iio_.get();
    }
    if (location_ == "geoclue") locationSource_ = std::make_unique<phone::GeoClueLocation>();
    else if (location_ == "modem") locationSource_ = std::make_unique<ModemLocation>();
    else if (location_ == "auto") locationSource_ = phone::LocationChain::Auto();
    // An empty choice keeps the source already in the device, such as the script's in a headless
    // run.
    if (!location_.empty()) device.location = locationSource_.get();  // null for "none"
    if (logind_) {
        power_ = std::make_unique<phone::LogindPowerHold>();
        device.power = power_.get();
    }
    if (contactChain_) {
        contacts_ = std::make_unique<phone::ContactChain>(contactsFile_, paths.dataDir,
                                                         phone::ContactChain::DefaultCardFolder(),
                                                         phone::ContactChain::DefaultEds());
        device.contacts = contacts_.get();
    }
    phone::TamperKinds kinds;
    std::string ignored;  // the options were checked
    if (phone::ParseTamperList(tamperList_, kinds, ignored) && kinds.Any()) {
        tamperWatch_ = std::make_unique<phone::TamperWatch>(kinds);
        device.tamper = tamperWatch_.get();
    }
    // Stays after the logind step, because the alarm wraps whatever audioOut and power the device
    // has now and then takes the place of both. Done earlier, it would wrap the old power object,
    // and power_ would then overwrite it.
    if (loudAlarm_ && device.audioOut) {
        boost_ = std::make_unique<phone::SystemAlarmBoost>();
        loud_ = std::make_unique<phone::LoudAlarm>(*device.audioOut, device.power, *boost_);
        device.audioOut = loud_.get();
        device.power = loud_.get();
    }
}

void Backends::Announce() const {
    if (iio_) iio_->Announce();
}

}  // namespace kv::launcher
