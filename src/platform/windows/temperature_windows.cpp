#include "temperature_windows.h"

namespace zentaro::platform {

std::unique_ptr<TemperatureSource> CreateTemperatureSource(const std::string&) {
    return std::make_unique<windows_impl::WmiTemperature>();
}

namespace windows_impl {

namespace {

// The same bounds as on every system: beyond them a zone is not wired up.
constexpr double kLowestSane = -40.0;
constexpr double kHighestSane = 150.0;

std::optional<double> Celsius(const WmiClockQuery& query) noexcept {
    const std::optional<long> tenthsKelvin = FirstWmiNumber(query);
    if (!tenthsKelvin)
        return std::nullopt;
    const double celsius = static_cast<double>(*tenthsKelvin) / 10.0 - 273.15;
    if (celsius < kLowestSane || celsius > kHighestSane)
        return std::nullopt;
    return celsius;
}

} // namespace

std::optional<double> WmiTemperature::ProcessorTemperature() noexcept {
    return Celsius(query_);
}

std::string WmiTemperature::SensorName() const {
    return Celsius(query_) ? "ACPI thermal zone" : "";
}

} // namespace windows_impl
} // namespace zentaro::platform
