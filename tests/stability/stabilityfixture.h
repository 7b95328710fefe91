#pragma once

// The Stability Test window's surroundings for tests: a scripted clock that the
// sampler's wait moves on (a second passes in a millisecond), scripted sensors,
// and the results history in a temporary folder.
#include "engine/run.h"
#include "history/historystore.h"
#include "platform/clockspeed.h"
#include "platform/temperature.h"
#include "platform/thermalthrottle.h"
#include "stability/stabilityform.h"
#include "support/scriptedtemperature.h"

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace zentaro::testing {

// A monotonic clock that stands still until the run's sampler waits: each wait
// moves it on by what was asked, after a moment of real time in which the
// workers finish a few chunks and the window shows what came.
struct ScriptedTime {
    std::shared_ptr<std::atomic<long long>> now = std::make_shared<std::atomic<long long>>(0);

    MonotonicClock clock() const {
        return [now = now] { return std::chrono::nanoseconds(now->load()); };
    }
    std::function<void(std::chrono::nanoseconds)> sleeper() const {
        return [now = now](std::chrono::nanoseconds span) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            now->fetch_add(span.count());
        };
    }
};

// The same clock speed at every reading; -1 is none to be had.
class FixedClockSpeed final : public platform::ClockSpeedSource {
public:
    explicit FixedClockSpeed(int mhz) : mhz_(mhz) {}
    int QueryCurrentClockSpeed() noexcept override { return mhz_; }

private:
    int mhz_;
};

// Counters that grow by `step` events on each reading, on processors 0 and 1.
class GrowingThrottle final : public platform::ThermalThrottle {
public:
    explicit GrowingThrottle(std::uint64_t step) : step_(step) {}
    std::map<unsigned, std::uint64_t> ThrottleCounts() const override {
        const std::uint64_t n = readings_.fetch_add(1) * step_;
        return {{0u, 1000 + n}, {1u, n}};
    }

private:
    std::uint64_t step_;
    mutable std::atomic<std::uint64_t> readings_{0};
};

struct StabilityFixture {
    QTemporaryDir dir;
    ScriptedTime time;
    std::shared_ptr<history::HistoryStore> store =
        std::make_shared<history::HistoryStore>(dir.filePath("results.sqlite").toStdString());
    std::shared_ptr<platform::ClockSpeedSource> clockSpeed =
        std::make_shared<FixedClockSpeed>(3800);
    // Climbing a degree a second from 55 to 70 °C.
    std::shared_ptr<platform::TemperatureSource> temperature =
        std::make_shared<ScriptedTemperature>(std::vector<std::optional<double>>{
            55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70});
    std::shared_ptr<const platform::ThermalThrottle> throttle =
        std::make_shared<GrowingThrottle>(0);
    bool benchmarkRunning = false;
    bool keep = true;
    int keptCalls = 0;

    stability::StabilityFormEnvironment environment() {
        stability::StabilityFormEnvironment env;
        env.clockSpeed = clockSpeed;
        env.temperature = temperature;
        env.throttle = throttle;
        env.logicalProcessors = 2;
        env.selectedKind = WorkloadKind::Default;
        env.history = [this]() { return keep ? store : nullptr; };
        env.facts.processorName = "Test Processor";
        env.facts.operatingSystem = "Test System";
        env.facts.programVersion = "1.2.3";
        env.facts.machineKey = history::MachineKeyOf("machine");
        env.wallClock = [] {
            return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
        };
        env.benchmarkRunning = [this] { return benchmarkRunning; };
        env.kept = [this] { ++keptCalls; };
        env.testing.clock = time.clock();
        env.testing.sleepFor = time.sleeper();
        env.testing.chunkOperations = 2'000; // a few microseconds of real work
        return env;
    }

    // The kept tests, newest first, each with its samples.
    std::vector<history::StabilityTest> kept() {
        auto listed = store->StabilityTests({}, 100);
        if (!listed.outcome.done)
            qWarning("stability tests not read: %s", listed.outcome.reason.c_str());
        for (auto& test : listed.value)
            test.samples = store->StabilitySamples(test.id).value;
        return listed.value;
    }
};

} // namespace zentaro::testing
