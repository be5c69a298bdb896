#pragma once

#include "line/Job.h"

#include <optional>
#include <string>

// The job file: JSON with a format version, written by the engineer's --save-job and read by every
// station that runs it.
namespace strizh::line {

struct JobRead {
    std::optional<Job> job;
    std::string error; // why the file cannot be used, one Russian line; empty when it reads
    // The job's identity: the SHA-256 of the file's bytes, 64 lower-case hex digits, as sha256sum
    // prints it. The file holds the sums of its input files, so the identity names them too.
    std::string identity{};
};

// The identity of a job file of these bytes.
[[nodiscard]] std::string JobIdentity(const std::string& bytes);

// What the operator compares with the paper traveller: the identity's first 8 hex digits.
[[nodiscard]] std::string ShortIdentity(const std::string& identity);

// The job as the file holds it (also what the run record keeps).
[[nodiscard]] std::string JobText(const Job& job);

// Reads a job from its text. A newer format version, a field of the wrong type or one this program
// does not know, an input file without its sum, a database with a password: refused, for a job
// that silently lost a decision would program chips other than the released ones.
[[nodiscard]] JobRead ParseJob(const std::string& text);

[[nodiscard]] JobRead ReadJobFile(const std::string& path);

// Writes the file whole or not at all; returns why it failed, or an empty text.
[[nodiscard]] std::string WriteJobFile(const std::string& path, const Job& job);

// The name shown to the operator: the job's own, or the file's name without its folder and ".json".
[[nodiscard]] std::string JobDisplayName(const Job& job, const std::string& path);

// A path of the job (an input file, the journal, the spool, a SQLite file) as this station opens
// it: a relative one is relative to the job file's folder.
[[nodiscard]] std::string JobPath(const std::string& jobFile, const std::string& stored);

// The path as a job saved at `jobFile` stores it: a file in the job's folder or below it relative
// to that folder, so that the folder may move as a whole; any other as an absolute path.
[[nodiscard]] std::string StoredJobPath(const std::string& jobFile, const std::string& given);

} // namespace strizh::line
