#pragma once

#include <memory>
#include <optional>
#include <string>

namespace zentaro::platform {

// The processor's temperature, where the system offers one.
class TemperatureSource {
public:
    virtual ~TemperatureSource() = default;
    // Degrees Celsius, or std::nullopt when it cannot be had (no sensor, a
    // virtual machine, a reading that makes no sense). Asks the system afresh
    // on every call. Never throws.
    virtual std::optional<double> ProcessorTemperature() noexcept = 0;
    // Where the reading comes from, for reports ("k10temp Tctl", "acpitz");
    // empty when there is none.
    virtual std::string SensorName() const = 0;
};

// systemRoot as for CreateSystemRegistry.
std::unique_ptr<TemperatureSource> CreateTemperatureSource(const std::string& systemRoot = "/");

} // namespace zentaro::platform
