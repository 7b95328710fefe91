#pragma once

// The processor's temperature for tests of the layers above the platform: the
// readings handed out in turn, the last one again once they run out. An empty
// reading stands for a second the system gave none.
#include "platform/temperature.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zentaro::testing {

class ScriptedTemperature final : public platform::TemperatureSource {
public:
    explicit ScriptedTemperature(std::vector<std::optional<double>> readings,
                                 std::string sensor = "scripted")
        : readings_(std::move(readings)), sensor_(std::move(sensor)) {}

    // Asked from the sampler's thread while the test looks on from its own.
    std::optional<double> ProcessorTemperature() noexcept override {
        if (readings_.empty())
            return std::nullopt;
        const std::size_t at = next_.fetch_add(1, std::memory_order_relaxed);
        return readings_[std::min(at, readings_.size() - 1)];
    }
    std::string SensorName() const override { return readings_.empty() ? std::string() : sensor_; }

    // How many readings were asked for.
    std::size_t asked() const { return next_.load(std::memory_order_relaxed); }

private:
    std::vector<std::optional<double>> readings_;
    std::string sensor_;
    std::atomic<std::size_t> next_{0};
};

} // namespace zentaro::testing
