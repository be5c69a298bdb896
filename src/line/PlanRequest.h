#pragma once

#include "line/Actions.h"
#include "line/SerialSpec.h"

#include <optional>
#include <string>
#include <vector>

// A line's work as a job or a command line states it, before it is checked against the chip.
namespace strizh::line {

struct ActionRequest {
    ActionKind kind = ActionKind::Erase;
    std::string argument; // a file or values; empty when the action takes none or it was left out
};

enum class SerialMemory { Flash, Eeprom, UserPage };

struct PlanRequest {
    std::string chip; // the name as typed
    std::string isp;  // empty: the chip family's item
    std::string clk;
    std::vector<std::string> adapters; // --adapter A[,B...]: positions from 1 or identities
    bool gang = false;
    bool keepGoing = false;
    bool repeat = false;
    std::optional<long> count; // chips to do in production mode; none: until interrupted
    std::string journal;
    std::optional<SerialSpec> serial;
    std::optional<SerialMemory> serialIn;
    std::string db;      // a SQLite file or a postgresql:// URI; empty: no production database
    std::string station; // empty: the host name
    std::string spool;   // empty: the default place beside the database or in the user's state folder
    std::string expectSignature;          // "1E9403"; empty: none asked for
    bool force = false;                   // go on although the signature differs or was not read
    std::string target;                   // board|socket as typed; empty: board
    std::string boardClock;               // the clock the board gives XTAL1, as typed
    bool allowClockChange = false;        // write a clock setting that may lock the chip out
    std::optional<VerifyMode> verifyMode; // none: the file's bytes after an erase in the same run, else whole
    std::vector<ActionRequest> actions;
};

} // namespace strizh::line
