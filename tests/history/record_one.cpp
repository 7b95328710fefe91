// Records one run in the history at the path it is given, as zentaro-cli will at
// the end of a run: for the test of several programs recording at once.
//   history_record_one <database> <number>
// Exit status 0 when the run was kept; otherwise the outcome's line on stderr.
#include "history/historystore.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    using namespace zentaro::history;
    Run run;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The number (below 16) keeps the start times apart should two processes
    // start within the same 16 microseconds.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    run.startedUtcUs = us / 16 * 16 + std::stoi(argv[2]) % 16;
    run.source = Source::CommandLine;
    run.testType = "Default";
    run.multiCore = true;
    run.workers = 2;
    run.operations = 200000000;
    run.testLength = 2;
    run.elapsedSeconds = 1.25;
    run.operationsPerSecond = 160000000.0;
    run.rating = "Good";
    run.processorName = std::string("process ") + argv[2];
    run.machineKey = MachineKeyOf("concurrent-machine");
    HistoryStore store(argv[1]);
    const Answer<std::int64_t> kept = store.Record(run);
    if (!kept.outcome.done) {
        std::fprintf(stderr, "%s\n", kept.outcome.reason.c_str());
        return 1;
    }
    return 0;
}
