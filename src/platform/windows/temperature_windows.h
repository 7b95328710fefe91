#pragma once

#include "clockspeed_windows.h"
#include "platform/temperature.h"

namespace zentaro::platform::windows_impl {

// The ACPI thermal zone's temperature as WMI reports it, in tenths of a kelvin.
// Windows offers no documented reading of the processor's own sensor without a
// driver; this zone is the firmware's, often near the processor, and many
// systems answer it only to administrators or not at all.
inline WmiClockQuery ThermalZoneQuery() {
    WmiClockQuery query;
    query.nameSpace = L"root\\WMI";
    query.query = L"SELECT CurrentTemperature FROM MSAcpi_ThermalZoneTemperature";
    query.property = L"CurrentTemperature";
    return query;
}

// One WMI cycle per call, as FirstWmiNumber makes it; std::nullopt when the
// query fails or the reading is outside what a running processor can be.
class WmiTemperature final : public TemperatureSource {
public:
    explicit WmiTemperature(WmiClockQuery query = ThermalZoneQuery()) : query_(std::move(query)) {}
    std::optional<double> ProcessorTemperature() noexcept override;
    std::string SensorName() const override;

private:
    WmiClockQuery query_;
};

} // namespace zentaro::platform::windows_impl
