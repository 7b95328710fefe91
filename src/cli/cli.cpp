/*
 * Drives the command-line program: it parses the arguments, handles the early exits (help,
 * version, history actions, machine info), then runs each step of a plan of single- and multi-core
 * benchmarks the requested number of times. Drive pumps a call queue until a run's outcome
 * arrives, the user interrupts, or the longest possible wait passes. Readiness is checked before
 * the runs and throttling is compared after them. Completed runs may be kept in the history, and
 * results go out as plain text or JSON through Emit, which flushes and checks each write.
 */
#include "cli.h"

#include "engine/callqueue.h"
#include "runwait.h"
#include "stability.h"
#include "terminaltext.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <ostream>

namespace zentaro::cli {

namespace {

int InterruptStatus(const Environment& env) {
    // With no console there is no interrupt. A non-zero status is both the signal to stop and the
    // exit status Interrupted returns.
    return env.console ? env.console->InterruptStatus() : 0;
}

// How a run driven to its end came out.
struct Driven {
    std::optional<RunOutcome> outcome;
    bool interrupted = false; // abandoned at the user's request
    bool lost = false;        // no outcome within the longest wait for one
};

// Runs one benchmark, waiting on a call queue as a window waits on its event
// loop. Shows progress on a terminal once the run has lasted a second, and
// abandons the run at once when interrupted. A run whose outcome does not come
// within the longest time such a run can take has lost its thread (a fault
// of the system's thread library): it is abandoned too, rather than waited
// for forever.
Driven Drive(const Options& o, bool multi, unsigned workers, const std::string& label,
             const Environment& env, std::ostream& err) {
    const RunRequest request{o.kind, o.operationCount(), env.clock, {}};
    auto queue = CallQueue::Create();
    Driven driven;
    // Once this is called, driven.outcome is set, which ends the wait loop below.
    auto display = [&driven](const RunOutcome& r) { driven.outcome = r; };
    std::shared_ptr<RunHandle> handle;
    // When set, the test seam replaces both engine entry points.
    if (env.testing.startRun)
        handle = env.testing.startRun(request, multi, workers, queue->poster(), display);
    else if (multi)
        handle = StartMultiCoreRun(request, workers, queue->poster(), display);
    else
        handle = StartSingleCoreRun(request, queue->poster(), display);

    const MonotonicClock waitClock =
        env.testing.waitClock ? env.testing.waitClock : MonotonicClock(SteadyClockReading);
    // The limit grows with the operation count and, for a multi-core run only, with its workers; a
    // single-core run counts as one.
    const std::chrono::duration<double> longest(
        RunWaitSeconds(request.operationCount, multi ? workers : 1, env.threads));
    // Progress is drawn only when standard error is a terminal, so redirected error output gets no
    // carriage-return lines.
    const bool showProgress =
        env.console && env.console->IsTerminal(platform::StandardStream::Error);
    const auto start = waitClock();
    bool progressShown = false;
    // Blanks the progress line with spaces and returns to its start, so what follows is not
    // printed after it.
    auto endProgress = [&] {
        if (progressShown)
            err << "\r" << std::string(40, ' ') << "\r" << std::flush;
    };
    while (!driven.outcome) {
        // This is checked before each wait, so an interrupt is noticed within about 100 ms. The
        // progress line is ended with a newline rather than erased.
        if (InterruptStatus(env) != 0) {
            handle->requestStop();
            if (progressShown)
                err << "\n";
            driven.interrupted = true;
            return driven;
        }
        // A queued call was run, so the loop goes back to see whether it delivered the outcome,
        // skipping the timeout check.
        if (queue->runOne(std::chrono::milliseconds(100)))
            continue;
        const auto waited = waitClock() - start;
        // The wait is measured from the run's start, not from the last call, so a stream of
        // progress calls cannot extend the limit.
        if (waited > longest) {
            handle->requestStop();
            endProgress();
            driven.lost = true;
            return driven;
        }
        // Short runs print nothing. At progress 0.423 the line reads "\r<label>:  42.3%", because
        // %5.1f pads the figure to five characters.
        if (showProgress && waited > std::chrono::seconds(1)) {
            char line[96];
            std::snprintf(line, sizeof line, "\r%s: %5.1f%%", label.c_str(),
                          handle->progress() * 100.0);
            err << line << std::flush;
            progressShown = true;
        }
    }
    endProgress();
    return driven;
}

// One kind of run of the plan: single-core, or multi-core on some workers.
struct Step {
    bool multi = false;
    unsigned workers = 1;
};

// With --scaling the single and multi flags are ignored: there is one single-core run, then one
// multi-core run per rung of ScalingLadder(workers). Otherwise single comes before multi, and with
// neither flag the plan is empty.
std::vector<Step> Plan(const Options& o, unsigned workers) {
    std::vector<Step> plan;
    if (o.scaling) {
        plan.push_back({false, 1});
        for (unsigned n : ScalingLadder(workers))
            plan.push_back({true, n});
        return plan;
    }
    if (o.single)
        plan.push_back({false, 1});
    if (o.multi)
        plan.push_back({true, workers});
    return plan;
}

// Summaries of the runs still to come, without figures: what a comparison
// will be able to pair.
std::vector<RunSummary> Planned(const Options& o, const std::vector<Step>& plan) {
    std::vector<RunSummary> planned;
    planned.reserve(plan.size());
    for (const Step& step : plan)
        planned.push_back({step.multi, o.kind, step.workers});
    return planned;
}

// The JSON output's facts beyond the machine's, read when the work begins.
JsonContext ReadJsonContext(const Environment& env) {
    JsonContext context;
    // Each fact keeps its default when its source is unset. A kernel with no release becomes an
    // empty string.
    if (env.wallClock)
        context.startedUtc = UtcTimestamp(env.wallClock());
    if (env.system.os)
        context.os = env.system.os->Describe().productName;
    if (env.system.kernel)
        context.kernel = env.system.kernel->Release().value_or("");
    if (env.system.topology)
        context.physicalCores = env.system.topology->PhysicalCores();
    return context;
}

int Interrupted(const Environment& env, std::ostream& err) {
    err << "zentaro-cli: interrupted\n" << std::flush;
    return InterruptStatus(env);
}

} // namespace

// Writes and flushes at once, so that output that cannot be written (a full
// disk, a closed descriptor) is noticed here and not lost at exit.
bool Emit(std::ostream& out, const std::string& text, std::ostream& err) {
    // errno is cleared first, so a value left by an earlier call is not reported as this write's
    // reason.
    errno = 0;
    out << text;
    out.flush();
    if (out)
        return true;
    const int reason = errno;
    err << "zentaro-cli: cannot write the output: "
        << TerminalText(reason != 0 ? std::strerror(reason) : "the output stream failed") << "\n"
        << std::flush;
    return false;
}

int RunCommandLine(const std::vector<std::string>& args, const Environment& env, std::ostream& out,
                   std::ostream& err) {
    const ParseResult parsed = ParseArguments(args);
    // Argument errors are checked before --help, so a bad argument beside --help still exits with
    // kExitUsage.
    if (!parsed.error.empty()) {
        err << "zentaro-cli: " << parsed.error << " (see --help)\n" << std::flush;
        return kExitUsage;
    }
    const Options& o = parsed.options;
    if (o.help)
        return Emit(out, UsageText(), err) ? kExitOk : kExitFailure;

    // --threads overrides the processor count for multi-core steps. The plan is built now because
    // the comparison check below needs it.
    const unsigned workers = o.threads.value_or(env.threads);
    const std::vector<Step> plan = Plan(o, workers);
    // An earlier result that cannot serve is found out before anything runs;
    // a file that is no result is refused even where nothing runs (--info).
    std::optional<EarlierResult> earlier;
    // --version skips the comparison. --info still loads the file, so a file that is no result is
    // refused, but it does not require a matching run.
    if (o.compare && !o.version) {
        std::string why;
        earlier = LoadEarlierResult(*o.compare, why);
        // Compare over the planned summaries comes back empty when no planned run has a
        // counterpart in the earlier result.
        if (earlier && !o.info && Compare(*earlier, Planned(o, plan)).empty())
            why = "it has no measured run of the same mode and test type as this one";
        if (!why.empty()) {
            err << "zentaro-cli: cannot compare with \""
                << TerminalText(*o.compare, kQuotedArgumentLength) << "\": " << TerminalText(why)
                << "\n"
                << std::flush;
            return kExitUsage;
        }
    }

    Identity identity;
    // A missing reader is turned into the same failure as a throwing one: one message and
    // kExitFailure.
    try {
        if (!env.identity)
            throw std::runtime_error("no reader for it");
        identity = env.identity();
    } catch (const std::exception& e) {
        err << "zentaro-cli: cannot read the version information: " << TerminalText(e.what())
            << "\n"
            << std::flush;
        return kExitFailure;
    }
    if (o.version) {
        const std::string line =
            TerminalText(identity.title) + " " + TerminalText(identity.version) + "\n";
        return Emit(out, line, err) ? kExitOk : kExitFailure;
    }

    // History actions run instead of any benchmark. Their messages go to err before their output
    // goes to out, and their status is returned unchanged.
    if (o.history != Options::HistoryAction::None) {
        const HistoryReply reply =
            RunHistoryAction(o, env.history ? &*env.history : nullptr, identity.product,
                             identity.version, env.decimalSeparator);
        for (const std::string& line : reply.messages)
            err << "zentaro-cli: " << TerminalText(line) << "\n";
        err << std::flush;
        if (!reply.out.empty() && !Emit(out, reply.out, err))
            return kExitFailure;
        return reply.status;
    }

    // This error is only reported; the program carries on with whatever machine facts were read.
    if (!env.machine.error.empty())
        err << "zentaro-cli: cannot read the processor's name and speed: "
            << TerminalText(env.machine.error) << "\n"
            << std::flush;
    // Read before any run, so the JSON's start time marks the start of the work.
    const JsonContext context = o.json ? ReadJsonContext(env) : JsonContext{};
    if (o.info) {
        const std::string report = o.json ? JsonReport(identity, env.machine, context, nullptr)
                                          : PlainMachineReport(identity, env.machine);
        return Emit(out, report, err) ? kExitOk : kExitFailure;
    }

    // In plain output the machine report comes first, before the warnings and the runs.
    if (!o.json && !Emit(out, PlainMachineReport(identity, env.machine) + "\n", err))
        return kExitFailure;
    if (o.stability)
        return RunStabilityTest(o, env, identity, context, out, err);

    // Completed runs are kept in the results history unless the user says not.
    const bool keep = env.history && !o.noHistory && HistoryBuilt();
    // The machine's state, unless nobody would see it: the history keeps it
    // beside the runs even when --quiet leaves it out of the text.
    const bool checkReadiness = o.json || !o.quiet || keep;
    sysinfo::ReadinessFacts facts;
    std::map<unsigned, std::uint64_t> throttleBefore;
    if (checkReadiness) {
        // The largest worker count of any multi-core step, or 0 when the plan holds only
        // single-core runs.
        unsigned mostWorkers = 0;
        for (const Step& step : plan)
            mostWorkers = step.multi ? std::max(mostWorkers, step.workers) : mostWorkers;
        facts = sysinfo::CheckBeforeRuns(env.readiness, mostWorkers, env.threads);
        // An interrupt during the check is honoured before any run starts.
        if (InterruptStatus(env) != 0)
            return Interrupted(env, err);
        const std::string lines = PlainWarnings(sysinfo::Warnings(facts, env.decimalSeparator));
        if (!o.json && !lines.empty() && !Emit(out, lines + "\n", err))
            return kExitFailure;
        // Throttle counts are taken last, just before the first run, so the difference afterwards
        // covers only the runs.
        throttleBefore = sysinfo::ThrottleCounts(env.readiness);
    }

    Results results;
    std::vector<std::chrono::system_clock::time_point> startedAt;
    for (const Step& step : plan) {
        for (unsigned i = 1; i <= o.repeat; ++i) {
            const std::string label = RunTitle(step.multi, i, o.repeat);
            if (keep)
                startedAt.push_back(env.wallClock ? env.wallClock()
                                                  : std::chrono::system_clock::now());
            const Driven driven = Drive(o, step.multi, step.workers, label, env, err);
            if (driven.interrupted)
                return Interrupted(env, err);
            // A lost run ends the whole program at once; the remaining steps do not run.
            if (driven.lost) {
                err << "zentaro-cli: the " << (step.multi ? "multi" : "single")
                    << "-core run gave no result in the longest time it can take; its thread "
                       "was lost\n"
                    << std::flush;
                return kExitFailure;
            }
            const std::optional<RunOutcome>& outcome = driven.outcome;
            // Plain reports are written as each run finishes; JSON waits until all runs are done.
            if (!o.json &&
                !Emit(out, PlainRunReport(*outcome, env.decimalSeparator, i, o.repeat), err))
                return kExitFailure;
            // The outcome is set here because Drive returns with neither flag raised only once its
            // loop has seen an outcome.
            results.runs.push_back(*outcome);
        }
    }
    // Catches an interrupt that arrived as the last run ended.
    if (InterruptStatus(env) != 0)
        return Interrupted(env, err);

    results.summary = Summarise(results.runs);
    if (o.scaling)
        results.scaling = Scaling(results.summary);
    if (earlier)
        results.comparison = Compare(*earlier, results.summary);
    std::vector<sysinfo::Warning> afterRuns;
    if (checkReadiness) {
        // Only throttling seen during the runs is warned about afterwards, so the warnings already
        // printed before the runs are not repeated.
        facts.throttledProcessors =
            sysinfo::ThrottledProcessors(throttleBefore, sysinfo::ThrottleCounts(env.readiness));
        sysinfo::ReadinessFacts throttling;
        throttling.throttledProcessors = facts.throttledProcessors;
        afterRuns = sysinfo::Warnings(throttling, env.decimalSeparator);
    }
    KeptRuns kept;
    if (keep) {
        std::vector<RunToKeep> runs;
        for (std::size_t i = 0; i < results.runs.size(); ++i) {
            // Only completed runs are kept. Their length is recorded as 0 when operations were
            // given instead.
            if (results.runs[i].status == RunOutcome::Status::Completed)
                runs.push_back({results.runs[i], startedAt[i], o.operations ? 0 : o.length});
        }
        RunsContext shared;
        shared.processorName = env.machine.cpuName;
        // -1 stands for an unknown clock speed.
        shared.baseClockMhz =
            env.machine.baseSpeedMhz ? static_cast<int>(*env.machine.baseSpeedMhz) : -1;
        shared.currentClockMhz = env.machine.currentSpeedMhz.value_or(-1);
        if (env.system.os)
            shared.operatingSystem = env.system.os->Describe().productName;
        if (env.system.kernel)
            shared.kernel = env.system.kernel->Release().value_or("");
        shared.programVersion = identity.version;
        // Warnings kept in the history use "." whatever the locale, as the JSON output does.
        for (const sysinfo::Warning& w : sysinfo::Warnings(facts, "."))
            shared.warnings.push_back(w.message);
        kept = KeepRuns(*env.history, runs, shared, env.decimalSeparator);
    }
    if (o.json) {
        results.warnings = sysinfo::Warnings(facts, ".");
        if (!Emit(out, JsonReport(identity, env.machine, context, &results), err))
            return kExitFailure;
    } else {
        std::string text;
        if (o.repeat > 1)
            text += "\n" + PlainSummaryReport(results.summary, env.decimalSeparator);
        if (results.scaling)
            text += "\n" + PlainScalingReport(o.kind, *results.scaling, env.decimalSeparator);
        if (results.comparison)
            text +=
                "\n" + PlainComparisonReport(*o.compare, *results.comparison, env.decimalSeparator);
        if (!afterRuns.empty())
            text += "\n" + PlainWarnings(afterRuns);
        if (!kept.changes.empty())
            text += "\n" + kept.changes;
        if (!text.empty() && !Emit(out, text, err))
            return kExitFailure;
    }
    // After the result, which is shown whatever became of keeping it.
    for (const std::string& line : kept.messages)
        err << "zentaro-cli: " << TerminalText(line) << "\n";
    err << std::flush;
    // Too-short runs still count as success. Any other status that is not completed gives
    // kExitFailure, after all output has been written.
    for (const RunOutcome& r : results.runs) {
        if (r.status != RunOutcome::Status::Completed && r.status != RunOutcome::Status::TooShort)
            return kExitFailure;
    }
    return kExitOk;
}

} // namespace zentaro::cli
