// Samples of other sensors reach the guard screen's listener too; only the
// accelerometer's may raise the alarm. No script line makes another sensor's
// sample, so the screen is driven in-process here.
#include "GuardStartForm.h"
#include "support/TestDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace Osp::Base;
using namespace Osp::Uix;

namespace {

// A fixed reading handed straight to the listener. The three acceleration keys succeed; another
// key returns E_INVALID_ARG and leaves the caller's value untouched.
class Sample : public SensorData {
public:
    Sample(float x, float y, float z) : x_(x), y_(y), z_(z) {}
    result GetValue(SensorDataKey key, float& value) const override {
        switch (key) {
            case ACCELERATION_DATA_KEY_X: value = x_; return E_SUCCESS;
            case ACCELERATION_DATA_KEY_Y: value = y_; return E_SUCCESS;
            case ACCELERATION_DATA_KEY_Z: value = z_; return E_SUCCESS;
            default: return E_INVALID_ARG;
        }
    }
    // Refuses whatever the key, so the reading can be had just through the float overload.
    result GetValue(SensorDataKey key, long& value) const override { return E_INVALID_ARG; }

private:
    float x_, y_, z_;
};

// Searches the raw log text for the play operation, so opening a player or setting its volume does
// not count.
std::vector<std::string> Plays(const kvtest::TestDevice& dev) {
    std::vector<std::string> out;
    for (const auto& line : dev.LogLines("player"))
        if (line.find("\"op\":\"play\"") != std::string::npos) out.push_back(line);
    return out;
}

TEST(GuardSensor, OnlyAccelerationSamplesAreJudged) {
    kvtest::TestDevice dev;
    std::filesystem::create_directories(dev.ResourcePath("Res/mp3"));
    std::filesystem::copy_file(std::filesystem::path(KV_SOURCE_DIR) / "Res/mp3/alert_sound.mp3",
                               dev.ResourcePath("Res/mp3/alert_sound.mp3"));

    // No store in this data folder: Normal, sound 1.
    auto* form = new GuardStartForm();
    ASSERT_TRUE(form->Initialize());
    form->OnInitializing();

    // The same strong movement goes in under three sensor types, so the type alone can explain a
    // different outcome.
    Sample shake(0.9f, -0.9f, 0.0f);
    form->Session().OnDataReceived(SENSOR_TYPE_MAGNETIC, shake, E_SUCCESS);
    form->Session().OnDataReceived(SENSOR_TYPE_PROXIMITY, shake, E_SUCCESS);
    // Lets pending work finish before the log is read, or an alarm still waiting to start would be
    // missed and the check would pass too easily.
    dev.Drain();
    EXPECT_TRUE(Plays(dev).empty());

    form->Session().OnDataReceived(SENSOR_TYPE_ACCELERATION, shake, E_SUCCESS);
    dev.Drain();
    auto plays = Plays(dev);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_NE(plays[0].find("\"volume\":90"), std::string::npos) << plays[0];

    // Ends the form's work before it is deleted, the counterpart of OnInitializing above.
    form->OnTerminating();
    delete form;
}

}  // namespace
