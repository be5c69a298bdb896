#pragma once

#include "cli/CliOptions.h"
#include "cli/CliPlan.h"
#include "line/Job.h"
#include "line/JobPlan.h"

#include <optional>
#include <string>
#include <vector>

// The job file seen from the command line: --save-job turns the options into a job, --job turns a
// job back into options, and the input files' sums are checked against the bytes read.
namespace strizh::cli {

// The job the options describe, its paths as stored beside `jobFile`; the sums come from the
// reads of the files (FillJobSums). Empty error when it can be saved.
[[nodiscard]] line::Job JobFromOptions(const CliOptions& options, const std::string& jobFile,
                                       std::string& error);

// Sets each input file's sum from the reads; every read of one file must have given the same bytes.
[[nodiscard]] std::string FillJobSums(line::Job& job, const std::string& jobFile,
                                      const std::vector<FileRead>& reads);

struct JobOptions {
    CliOptions options;
    std::optional<line::Job> job;
    std::string name; // shown to the operator
    std::string error;
    std::string identity;        // the SHA-256 of the job file's bytes
    bool requireRelease = false; // the station has a database of its own
};

// Reads the job named by --job and makes the options of its production run. Only the station's own
// options may come with it (--station, --adapter, --gang, a lower --count, --spool, the station's
// own --db, --new-lot, the simulator's and the output's); any other is refused.
[[nodiscard]] JobOptions OptionsFromJob(const CliOptions& given, const line::LineEnvironment& environment);

using line::CheckJobSums;

} // namespace strizh::cli
