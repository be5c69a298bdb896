/*
 * Turns a job into JSON text and back, and moves that text to and from disk. ParseJob reads
 * through Fields objects that share one error string: once it is set, later reads do nothing, so
 * the fields can be taken in a row and the first fault is reported. Fields also remembers the keys
 * asked for, and noOthers refuses the rest. A field added to JobText must therefore be read in
 * ParseJob before noOthers, or the program refuses its own files. JobPath and StoredJobPath
 * translate the paths kept in a job.
 */
#include "line/JobFile.h"

#include "images/Sha256.h"
#include "line/NumberText.h"
#include "production/DatabaseTarget.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <unistd.h>

namespace strizh::line {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kFormatName = "strizh-job";

std::string Quoted(std::string_view text) {
    return "«" + std::string(text) + "»";
}

// Either case: a sum copied from another tool may come in upper case.
bool IsSha256(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Changes ASCII letters only, whatever the locale.
std::string LowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The first key that an object of the text gives twice, or none: the JSON reader would keep only
// one of the two values, and a job must not lose a decision without a word.
std::optional<std::string> KeyGivenTwice(const std::string& text) {
    // One set of keys for each object still open, innermost last. The same key in an outer and an
    // inner object is therefore no repeat: {"a":1,"b":{"a":2}} passes, {"a":1,"a":2} gives "a".
    std::vector<std::set<std::string>> open;
    std::optional<std::string> twice;
    const Json::parser_callback_t watch = [&open, &twice](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            open.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            if (!open.empty()) {
                open.pop_back();
            }
            break;
        case Json::parse_event_t::key:
            // insert reports false for a key already in the set; the test of `twice` keeps the
            // first one found.
            if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second && !twice) {
                twice = parsed.get<std::string>();
            }
            break;
        default:
            break;
        }
        // Keeps the value just parsed; the parse is run for its events and its result is dropped.
        return true;
    };
    const Json parsed = Json::parse(text, watch, false);
    (void)parsed;
    return twice;
}

// Takes the fields of one object in turn; the first fault is kept and the rest are skipped.
class Fields {
  public:
    // Keeps references to the object and the error, so both must outlive it. An error that is
    // already set is not overwritten.
    Fields(const Json& object, std::string where, std::string& error)
        : object_(object), where_(std::move(where)), error_(error) {
        if (!object_.is_object() && error_.empty()) {
            error_ = where_ + " не объект JSON";
        }
    }

    // A key that is absent leaves `into` as it was, so the defaults of the Job structs stand. The
    // same holds for flag and number.
    void text(const char* key, std::string& into) {
        if (const Json* value = find(key)) {
            if (!value->is_string()) {
                return wrongType(key, "строка");
            }
            into = value->get<std::string>();
        }
    }
    void flag(const char* key, bool& into) {
        if (const Json* value = find(key)) {
            if (!value->is_boolean()) {
                return wrongType(key, "true или false");
            }
            into = value->get<bool>();
        }
    }
    // True only when the key is there and its value lies in the range. The JSON library marks a
    // plain non-negative integer as unsigned, so -1, 1.0 and "1" are refused. `most` must fit
    // Number, since the value is cast to it.
    template <typename Number>
    bool number(const char* key, Number& into, std::uint64_t least, std::uint64_t most) {
        const Json* value = find(key);
        if (value == nullptr) {
            return false;
        }
        if (!value->is_number_unsigned() || value->get<std::uint64_t>() < least ||
            value->get<std::uint64_t>() > most) {
            wrongType(key, "целое число от " + std::to_string(least) + " до " + std::to_string(most));
            return false;
        }
        into = static_cast<Number>(value->get<std::uint64_t>());
        return true;
    }
    // The key is noted before anything else, so it counts as known even when it is absent. The
    // pointer returned points into the object and lives no longer than it.
    const Json* find(const char* key) {
        seen_.insert(key);
        if (!error_.empty() || !object_.is_object()) {
            return nullptr;
        }
        const auto found = object_.find(key);
        return found == object_.end() ? nullptr : &*found;
    }
    // A field this program does not know may be a decision it cannot keep.
    void noOthers() {
        // A value that is not an object has set the error by now, so the loop below runs on
        // objects alone.
        if (!error_.empty()) {
            return;
        }
        for (const auto& [key, value] : object_.items()) {
            if (!seen_.contains(key)) {
                error_ = where_ + ": неизвестное поле " + Quoted(key);
                return;
            }
        }
    }
    void fail(std::string message) {
        if (error_.empty()) {
            error_ = where_ + ": " + std::move(message);
        }
    }

  private:
    void wrongType(const char* key, const std::string& wanted) {
        fail("поле " + Quoted(key) + " должно быть: " + wanted);
    }

    const Json& object_;
    std::string where_;
    std::string& error_;
    std::set<std::string, std::less<>> seen_;
};

// The file and its sum go together: a file needs a well-formed SHA-256, and a sum without a file
// is refused. The index is counted from 1 in messages.
void ReadAction(const Json& value, std::size_t index, std::vector<JobAction>& actions, std::string& error) {
    JobAction action;
    Fields fields(value, "действие " + std::to_string(index + 1), error);
    fields.text("action", action.action);
    fields.text("file", action.file);
    fields.text("sha256", action.sha256);
    fields.text("values", action.values);
    fields.noOthers();
    if (!error.empty()) {
        return;
    }
    // Brought to one case so that sums differing only in case compare equal.
    action.sha256 = LowerCase(action.sha256);
    if (action.action.empty()) {
        fields.fail("не указано поле «action»");
    } else if (!action.file.empty() && !IsSha256(action.sha256)) {
        fields.fail("у файла " + action.file +
                    " нет суммы SHA-256 (64 шестнадцатеричные цифры в поле «sha256»)");
    } else if (action.file.empty() && !action.sha256.empty()) {
        fields.fail("сумма SHA-256 без файла");
    }
    // An action with a fault is appended too, which does no harm: ParseJob hands out no job once
    // the error is set.
    actions.push_back(std::move(action));
}

// The optional returned is filled even after a fault; the caller learns of one through `error`. A
// missing start or step stays 1.
std::optional<JobSerial> ReadSerial(const Json& value, std::string& error) {
    JobSerial serial;
    Fields fields(value, "поле «serial»", error);
    const bool address = fields.number("address", serial.address, 0, 0xFFFFFF);
    const bool length = fields.number("length", serial.length, 1, 8);
    fields.number("start", serial.start, 0, UINT64_MAX);
    fields.number("step", serial.step, 1, UINT64_MAX);
    fields.text("memory", serial.memory);
    fields.noOthers();
    // Address and length have defaults in the struct but must be stated in the file. number also
    // returns false for a bad value, and the test of `error` keeps that first message.
    if (error.empty() && (!address || !length)) {
        fields.fail("нужны поля «address» и «length»");
    }
    if (error.empty() && !serial.memory.empty() && serial.memory != "flash" && serial.memory != "eeprom" &&
        serial.memory != "userpage") {
        fields.fail("«memory»: flash, eeprom или userpage");
    }
    return serial;
}

} // namespace

// Values left at their default are mostly omitted, and reading restores them: a job with force
// false has no "force" key. The ordered JSON type keeps keys in the order they are added here, so
// equal jobs give equal bytes and with them the same JobIdentity.
std::string JobText(const Job& job) {
    Json json;
    json["format"] = kFormatName;
    json["version"] = kJobFormatVersion;
    auto optionalText = [&json](const char* key, const std::string& value) {
        if (!value.empty()) {
            json[key] = value;
        }
    };
    optionalText("name", job.name);
    json["chip"] = job.chip;
    optionalText("isp", job.isp);
    optionalText("clk", job.clk);
    optionalText("target", job.target);
    optionalText("boardClock", job.boardClock);
    if (job.allowClockChange) {
        json["allowClockChange"] = true;
    }
    optionalText("verifyMode", job.verifyMode);
    optionalText("expectSignature", job.expectSignature);
    if (job.force) {
        json["force"] = true;
    }
    if (job.keepGoing) {
        json["keepGoing"] = true;
    }
    Json actions = Json::array();
    for (const JobAction& action : job.actions) {
        Json one;
        one["action"] = action.action;
        // The sum is written only beside a file, because ReadAction refuses one that stands alone.
        if (!action.file.empty()) {
            one["file"] = action.file;
            one["sha256"] = action.sha256;
        }
        if (!action.values.empty()) {
            one["values"] = action.values;
        }
        actions.push_back(std::move(one));
    }
    json["actions"] = std::move(actions);
    if (job.serial) {
        Json serial;
        serial["address"] = job.serial->address;
        serial["length"] = job.serial->length;
        serial["start"] = job.serial->start;
        serial["step"] = job.serial->step;
        if (!job.serial->memory.empty()) {
            serial["memory"] = job.serial->memory;
        }
        json["serial"] = std::move(serial);
    }
    optionalText("journal", job.journal);
    optionalText("spool", job.spool);
    optionalText("database", job.database);
    optionalText("station", job.station);
    if (job.count) {
        json["count"] = *job.count;
    }
    if (job.lot) {
        json["lot"] = *job.lot;
    }
    // A file name that is not UTF-8 is kept readable rather than refused.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Taken over the raw bytes, so a changed space or line end gives another identity even when the
// job reads the same.
std::string JobIdentity(const std::string& bytes) {
    return images::Sha256Hex(bytes);
}

// A text shorter than 8 characters comes back whole.
std::string ShortIdentity(const std::string& identity) {
    return identity.substr(0, 8);
}

// The checks run from the outside in: JSON, object, repeated keys, format, version, then the
// fields. With the version judged first, a file from a newer program is reported as such and not
// as one with an unknown field. The identity is set at the start, so a refused text has one too.
JobRead ParseJob(const std::string& text) {
    JobRead read;
    read.identity = JobIdentity(text);
    // The last argument turns exceptions off; text that is not JSON comes back as a discarded
    // value.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        read.error = "это не файл задания: не JSON";
        return read;
    }
    std::string& error = read.error;
    Fields fields(json, "задание", error);
    if (!error.empty()) {
        return read;
    }
    if (const std::optional<std::string> twice = KeyGivenTwice(text)) {
        error = "поле " + Quoted(*twice) + " задано дважды";
        return read;
    }
    std::string format;
    // Tells a missing "format" from a wrong one for the message below; text alone would leave the
    // string empty in both the missing and the empty case.
    const bool formatGiven = fields.find("format") != nullptr;
    fields.text("format", format);
    if (error.empty() && format != kFormatName) {
        error = formatGiven
                    ? "это не файл задания СТРИЖ: поле «format» — " + Quoted(format) + ", а должно быть \"" +
                          std::string(kFormatName) + "\""
                    : "это не файл задания СТРИЖ: нет поля «format»: \"" + std::string(kFormatName) + "\"";
        return read;
    }
    int version = 0;
    // number sets the error itself for a wrong type or range, so false with no error means the
    // field is absent.
    if (!fields.number("version", version, 1, 1000000) && error.empty()) {
        error = "в задании нет номера версии формата (поле «version»)";
    }
    if (!error.empty()) {
        return read;
    }
    if (version > kJobFormatVersion) {
        error = "задание записано более новой версией программы (формат " + std::to_string(version) +
                ", эта программа читает формат до " + std::to_string(kJobFormatVersion) +
                "): обновите strizh-cli на этой станции";
        return read;
    }
    Job job;
    fields.text("name", job.name);
    fields.text("chip", job.chip);
    fields.text("isp", job.isp);
    fields.text("clk", job.clk);
    fields.text("target", job.target);
    fields.text("boardClock", job.boardClock);
    fields.flag("allowClockChange", job.allowClockChange);
    fields.text("verifyMode", job.verifyMode);
    fields.text("expectSignature", job.expectSignature);
    fields.flag("force", job.force);
    fields.flag("keepGoing", job.keepGoing);
    // find gives null once an error is set, so actions are not read after an earlier fault. A
    // missing list gets by here and is caught below as a job without actions.
    if (const Json* actions = fields.find("actions")) {
        if (!actions->is_array()) {
            fields.fail("поле «actions» должно быть списком");
        }
        // Stops at the first action with a fault, since ReadAction writes to the same `error`.
        for (std::size_t i = 0; error.empty() && actions->is_array() && i < actions->size(); ++i) {
            ReadAction((*actions)[i], i, job.actions, error);
        }
    }
    if (const Json* serial = fields.find("serial")) {
        job.serial = ReadSerial(*serial, error);
    }
    fields.text("journal", job.journal);
    fields.text("spool", job.spool);
    fields.text("database", job.database);
    fields.text("station", job.station);
    long count = 0;
    // The limit of 1000000000 fits a 32-bit long. Without the field the optional stays empty,
    // which is different from any stated count.
    if (fields.number("count", count, 1, 1000000000)) {
        job.count = count;
    }
    long lot = 0;
    if (fields.number("lot", lot, 1, 1000000000)) {
        job.lot = lot;
    }
    // Must stay after the last field read from the job object, as keys not asked for by now are
    // refused.
    fields.noOthers();
    if (!error.empty()) {
        return read;
    }
    // Checks on the values themselves. An empty target, boardClock or verifyMode counts as not
    // stated and passes; chip and actions are required.
    if (job.chip.empty()) {
        error = "в задании не указана микросхема (поле «chip»)";
    } else if (job.actions.empty()) {
        error = "в задании нет действий (поле «actions»)";
    } else if (!job.target.empty() && job.target != "socket" && job.target != "board") {
        error = "задание: «target» — socket или board";
    } else if (!job.boardClock.empty() && !ParseFrequency(job.boardClock)) {
        error = "задание: «boardClock» — частота до 32 МГц, например 8M или 32768";
    } else if (!job.verifyMode.empty() && job.verifyMode != "ranges" && job.verifyMode != "whole") {
        error = "задание: «verifyMode» — ranges или whole";
    } else if (production::RedactedTarget(job.database) != job.database) {
        error = "задание: в адресе базы данных пароль; пароль в задании не хранится";
    }
    // The job is handed over only without a fault, so a caller finds either a job or an error.
    if (error.empty()) {
        read.job = std::move(job);
    }
    return read;
}

// Opened in binary so that the identity is taken over the bytes as they lie on the disk. Faults
// found by ParseJob get the path put in front.
JobRead ReadJobFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return {std::nullopt, "не удаётся открыть файл задания " + path};
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        return {std::nullopt, "не удаётся прочитать файл задания " + path};
    }
    JobRead read = ParseJob(text);
    if (!read.error.empty()) {
        read.error = "файл задания " + path + ": " + read.error;
    }
    return read;
}

// Writes a temporary file beside the target and renames it over, so a failed write leaves the old
// job file as it was. The same folder keeps the rename within one file system, and the process
// number keeps two programs from sharing a temporary file. Returns an empty text on success.
std::string WriteJobFile(const std::string& path, const Job& job) {
    const std::string text = JobText(job);
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    {
        // The block closes the file before the rename. A file that did not open leaves the stream
        // failed, so the one test after flush covers opening and writing.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        file.flush();
        if (!file.good()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return "не удаётся записать файл задания " + path;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        // Reuses `error` for the clean-up, since the message below does not quote it.
        std::filesystem::remove(temporary, error);
        return "не удаётся записать файл задания " + path;
    }
    return {};
}

// Drops a ".json" ending and no other: "/jobs/board.v2.json" shows as "board.v2", while "board.v2"
// keeps its ending.
std::string JobDisplayName(const Job& job, const std::string& path) {
    if (!job.name.empty()) {
        return job.name;
    }
    std::filesystem::path file(path);
    if (file.extension() == ".json") {
        file.replace_extension();
    }
    return file.filename().string();
}

// With the job file /jobs/a.json, "../fw/x.hex" becomes "/fw/x.hex". An empty text stays empty, so
// a path not given does not turn into the job's folder.
std::string JobPath(const std::string& jobFile, const std::string& stored) {
    const std::filesystem::path path(stored);
    if (stored.empty() || path.is_absolute()) {
        return stored;
    }
    const std::filesystem::path folder = std::filesystem::path(jobFile).parent_path();
    return (folder / path).lexically_normal().string();
}

// The way back from JobPath: a path under the job's folder is stored relative, so the folder can
// move as a whole. For /jobs/a.json, "/jobs/fw/x.hex" is stored as "fw/x.hex" and "/srv/x.hex"
// stays absolute. A relative `given` counts from the current directory, not from the job's folder.
// The comparison works on the text of the paths and does not follow symbolic links.
std::string StoredJobPath(const std::string& jobFile, const std::string& given) {
    if (given.empty()) {
        return given;
    }
    const std::filesystem::path folder = std::filesystem::absolute(jobFile).parent_path().lexically_normal();
    const std::filesystem::path path = std::filesystem::absolute(given).lexically_normal();
    const std::filesystem::path relative = path.lexically_relative(folder);
    // The test for empty must come first, as an empty path has no first element to look at. A
    // leading ".." means that the file lies outside the folder.
    if (relative.empty() || *relative.begin() == "..") {
        return path.string();
    }
    return relative.string();
}

} // namespace strizh::line
