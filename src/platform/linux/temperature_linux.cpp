#include "platform/temperature.h"
#include "procfs.h"
#include "sysroot.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace zentaro::platform {

namespace {

// Readings outside this range come from a sensor that is not wired up or a
// driver that misreads it, not from a processor that runs.
constexpr double kLowestSane = -40.0;
constexpr double kHighestSane = 150.0;

struct Sensor {
    std::string input; // the file holding millidegrees
    std::string name;  // for reports
};

// Millidegrees as sysfs gives them; they may be negative, which the whole
// number reader refuses.
std::optional<long long> ReadMillidegrees(const std::string& path) {
    const auto text = linux_impl::ReadShortText(path);
    if (!text)
        return std::nullopt;
    long long value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// The numbered entries prefix0, prefix1, ... of a folder in numeric order, so
// that hwmon10 comes after hwmon2.
std::vector<std::string> Numbered(const std::string& folder, std::string_view prefix) {
    std::vector<std::pair<unsigned, std::string>> found;
    for (const std::string& entry : linux_impl::FolderEntries(folder)) {
        if (!entry.starts_with(prefix) || entry.size() == prefix.size())
            continue;
        unsigned n = 0;
        const char* end = entry.data() + entry.size();
        const auto [ptr, ec] = std::from_chars(entry.data() + prefix.size(), end, n);
        if (ec == std::errc() && ptr == end)
            found.emplace_back(n, folder + "/" + entry);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [n, path] : found)
        paths.push_back(std::move(path));
    return paths;
}

// The numbers N of a hwmon device's inputs tempN_input, in increasing order.
std::vector<unsigned> InputNumbers(const std::string& device) {
    std::vector<unsigned> numbers;
    constexpr std::string_view prefix = "temp", suffix = "_input";
    for (const std::string& entry : linux_impl::FolderEntries(device)) {
        if (!entry.starts_with(prefix) || !entry.ends_with(suffix))
            continue;
        unsigned n = 0;
        const char* end = entry.data() + entry.size() - suffix.size();
        const auto [ptr, ec] = std::from_chars(entry.data() + prefix.size(), end, n);
        if (ec == std::errc() && ptr == end)
            numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The input of a hwmon device whose label is one of labels, the earlier label
// preferred; the first input when the device labels none of its inputs and
// unlabelled is set (older drivers name nothing).
std::optional<Sensor> LabelledInput(const std::string& device, const std::string& driver,
                                    std::initializer_list<std::string_view> labels,
                                    bool unlabelled) {
    std::vector<std::pair<std::string, std::string>> inputs; // label, input path
    bool anyLabel = false;
    for (const unsigned n : InputNumbers(device)) {
        const std::string stem = device + "/temp" + std::to_string(n);
        const auto label = linux_impl::ReadShortText(stem + "_label");
        anyLabel = anyLabel || label.has_value();
        if (ReadMillidegrees(stem + "_input"))
            inputs.emplace_back(label.value_or(""), stem + "_input");
    }
    for (const std::string_view wanted : labels)
        for (const auto& [label, input] : inputs)
            if (label == wanted)
                return Sensor{input, driver + " " + label};
    if (unlabelled && !anyLabel && !inputs.empty())
        return Sensor{inputs.front().second, driver};
    return std::nullopt;
}

// The processor's sensor: a hwmon driver of the processor itself, else the
// package's thermal zone, else the firmware's. Looked for afresh each time, so
// a driver loaded while the program runs is found; it is a few small reads.
std::optional<Sensor> FindSensor(const std::string& root) {
    const std::vector<std::string> devices =
        Numbered(linux_impl::UnderRoot(root, "/sys/class/hwmon"), "hwmon");
    std::vector<std::pair<std::string, std::string>> named; // driver, folder
    for (const std::string& device : devices)
        if (const auto name = linux_impl::ReadShortText(device + "/name"))
            named.emplace_back(*name, device);
    const auto first = [&](std::string_view driver, std::initializer_list<std::string_view> labels,
                           bool unlabelled) -> std::optional<Sensor> {
        for (const auto& [name, device] : named)
            if (name == driver)
                if (auto sensor = LabelledInput(device, name, labels, unlabelled))
                    return sensor;
        return std::nullopt;
    };
    // The die's temperature where the driver gives it; Tctl may carry an offset
    // that some processors add for their fan control.
    if (auto sensor = first("k10temp", {"Tdie", "Tctl"}, true))
        return sensor;
    if (auto sensor = first("coretemp", {"Package id 0"}, false))
        return sensor;
    if (auto sensor = first("zenpower", {"Tdie", "Tctl"}, true))
        return sensor;
    if (auto sensor = first("cpu_thermal", {}, true))
        return sensor;

    const std::vector<std::string> zones =
        Numbered(linux_impl::UnderRoot(root, "/sys/class/thermal"), "thermal_zone");
    for (const std::string_view type : {"x86_pkg_temp", "acpitz"})
        for (const std::string& zone : zones)
            if (linux_impl::ReadShortText(zone + "/type") == type &&
                ReadMillidegrees(zone + "/temp"))
                return Sensor{zone + "/temp", std::string(type)};
    return std::nullopt;
}

class LinuxTemperature final : public TemperatureSource {
public:
    explicit LinuxTemperature(std::string root) : root_(std::move(root)) {}

    std::optional<double> ProcessorTemperature() noexcept override {
        try {
            const auto sensor = FindSensor(root_);
            if (!sensor)
                return std::nullopt;
            const auto milli = ReadMillidegrees(sensor->input);
            if (!milli)
                return std::nullopt;
            const double celsius = static_cast<double>(*milli) / 1000.0;
            if (celsius < kLowestSane || celsius > kHighestSane)
                return std::nullopt;
            return celsius;
        } catch (...) {
            return std::nullopt; // out of memory: as if there were no sensor
        }
    }

    std::string SensorName() const override {
        try {
            const auto sensor = FindSensor(root_);
            return sensor ? sensor->name : std::string();
        } catch (...) {
            return {};
        }
    }

private:
    std::string root_;
};

} // namespace

std::unique_ptr<TemperatureSource> CreateTemperatureSource(const std::string& systemRoot) {
    return std::make_unique<LinuxTemperature>(systemRoot);
}

} // namespace zentaro::platform
