#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A production job as the engineer decided it: everything the operator's station may not change.
namespace strizh::line {

inline constexpr int kJobFormatVersion = 1;

struct JobAction {
    std::string action; // the action's option without its dashes: "write-flash"
    std::string file;   // its input file as stored (relative: to the job file's folder); empty: none
    std::string sha256; // of the input file; set exactly when `file` is
    std::string values; // configuration or lock values, a read's output file, or an expected value

    friend bool operator==(const JobAction&, const JobAction&) = default;
};

struct JobSerial {
    std::uint32_t address = 0;
    int length = 4;
    std::uint64_t start = 1;
    std::uint64_t step = 1;
    std::string memory; // "flash", "eeprom", "userpage"; empty: the program's default

    friend bool operator==(const JobSerial&, const JobSerial&) = default;
};

struct Job {
    std::string name; // shown to the operator; empty: the job file's name
    std::string chip;
    std::string isp; // empty: the chip family's item; a value or "auto"
    std::string clk;
    std::string target; // "socket" or "board"; empty: the program's default
    std::string boardClock; // the clock the board gives XTAL1, as typed ("8M"); empty: not stated
    bool allowClockChange = false;
    std::string verifyMode; // "ranges" or "whole"; empty: the program's default
    std::string expectSignature;
    bool force = false;
    bool keepGoing = false;
    std::vector<JobAction> actions;
    std::optional<JobSerial> serial;
    std::string journal; // paths relative to the job file's folder unless absolute
    std::string spool;
    std::string database; // a SQLite file or a server, never with a password
    std::string station;  // the default station name
    std::optional<long> count;
    // Good chips in a lot, counted over runs and restarts (over every station with a database);
    // none: no lot.
    std::optional<long> lot;

    friend bool operator==(const Job&, const Job&) = default;
};

} // namespace strizh::line
