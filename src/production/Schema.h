#pragma once

#include "production/Database.h"

#include <stdexcept>

// The tables of the production record, created and upgraded by the program itself.
namespace strizh::production {

// 1: stations, runs and their files, chips, serial pools and their numbers.
// 2: the adapter of each chip (several adapters on one station), and the indexes the report and
//    the rule "one number, one chip" lean on.
// 3: each start of a station is a generation, and each chip record says which.
// 4: the job file a run follows, and the SHA-256 of each input file of a run.
// 5: the database's random identity, and the spooled records that met a number already on another
//    chip.
// 6: the released jobs and the lot starts, and the job identity (and lot) of each run.
// 7: the station's database outages and spool replays.
inline constexpr int kSchemaVersion = 7;

// The database was made by a newer program: this one does not know its tables.
class NewerSchemaError : public std::runtime_error {
  public:
    NewerSchemaError(int found, int known);
    [[nodiscard]] int found() const { return found_; }

  private:
    int found_;
};

// Brings an empty or older database up to `target` in one transaction; a database already there
// is left alone. Throws NewerSchemaError for a newer one, DatabaseError for the rest.
void PrepareSchema(Database& database, int target = kSchemaVersion);

// The random identity the database was given when it reached the fifth schema. Throws DatabaseError.
[[nodiscard]] std::string DatabaseIdentity(Database& database);

} // namespace strizh::production
