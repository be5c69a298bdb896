/*
 * Decides which database a target text names, describes it for messages, and opens it. A text is
 * taken first as a PostgreSQL URI by its prefix, then as a connection string if libpq can parse
 * it, and otherwise as the path of a SQLite file. OpenDatabase runs TargetProblem before it opens
 * anything, so a mistyped target ends in an explanation instead of a new empty file. Texts meant
 * for people go through RedactedTarget or WithoutPassword where a PostgreSQL password could appear
 * in them.
 */
#include "production/DatabaseTarget.h"

#include "production/PostgresDatabase.h"
#include "production/SqliteDatabase.h"

#include <filesystem>
#include <fstream>
#include <libpq-fe.h>
#include <map>
#include <optional>
#include <vector>

namespace strizh::production {
namespace {

// Declared ahead because Passwords below uses both before they are defined.
std::optional<std::map<std::string, std::string>> ConnectionOptions(std::string_view target);
bool IsConnectionString(std::string_view target);

// Offsets into the URI that was split, so they are of use only together with that same text.
struct UriParts {
    std::size_t authorityBegin = 0; // after "://"
    std::size_t authorityEnd = 0;   // at the first "/", "?" or "#" after it, or the end
};

UriParts Split(std::string_view uri) {
    UriParts parts;
    parts.authorityBegin = uri.find("://") + 3;
    parts.authorityEnd = uri.find_first_of("/?#", parts.authorityBegin);
    if (parts.authorityEnd == std::string_view::npos) {
        parts.authorityEnd = uri.size();
    }
    return parts;
}

// The passwords a URI carries, as they are written in it.
std::vector<std::string> Passwords(std::string_view uri) {
    std::vector<std::string> found;
    if (IsConnectionString(uri)) {
        // Used below without a check: IsConnectionString has just had libpq parse the same text.
        const auto options = ConnectionOptions(uri);
        if (const auto password = options->find("password"); password != options->end()) {
            found.push_back(password->second);
        }
        return found;
    }
    if (!IsPostgresUri(uri)) {
        return found;
    }
    const UriParts parts = Split(uri);
    const std::string_view authority =
        uri.substr(parts.authorityBegin, parts.authorityEnd - parts.authorityBegin);
    // The last "@" ends the user part and the first ":" in it begins the password, so "u:a@b@h"
    // yields "a@b".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        if (const std::size_t colon = user.find(':'); colon != std::string_view::npos) {
            found.emplace_back(user.substr(colon + 1));
        }
    }
    const std::size_t question = uri.find('?', parts.authorityEnd);
    if (question != std::string_view::npos) {
        std::string_view query = uri.substr(question + 1);
        // The fragment is cut off first, or it would stick to the last parameter's value.
        query = query.substr(0, query.find('#'));
        while (!query.empty()) {
            const std::size_t amp = query.find('&');
            const std::string_view item = query.substr(0, amp);
            if (item.starts_with("password=")) {
                // 9 is the length of "password=". The value is kept as written, with no percent
                // decoding.
                found.emplace_back(item.substr(9));
            }
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        }
    }
    return found;
}

// The keywords and values of a URI or connection string as libpq reads them; none when libpq refuses
// it.
std::optional<std::map<std::string, std::string>> ConnectionOptions(std::string_view target) {
    const std::string text(target);
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
    // libpq allocates the message when parsing fails; freeing a null pointer is allowed, so no
    // test is needed.
    PQfreemem(error);
    if (options == nullptr) {
        return std::nullopt;
    }
    std::map<std::string, std::string> found;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        // libpq lists every keyword it knows and leaves the value null for those the text does not
        // give, so the map holds only what was written and no defaults.
        if (option->val != nullptr) {
            found[option->keyword] = option->val;
        }
    }
    PQconninfoFree(options);
    return found;
}

bool IsConnectionString(std::string_view target) {
    // An "=" alone is not enough, since file names may contain one: "a=b.db" is refused by libpq
    // for its unknown keyword and so remains a path.
    return !IsPostgresUri(target) && target.find('=') != std::string_view::npos &&
           ConnectionOptions(target).has_value();
}

bool SqliteName(std::string_view path) {
    for (const std::string_view ending : {".db", ".sqlite", ".sqlite3"}) {
        // The name must be longer than the ending, so a bare ".db" does not count. The comparison
        // is case-sensitive: "line.DB" does not count either.
        if (path.size() > ending.size() && path.ends_with(ending)) {
            return true;
        }
    }
    return false;
}

// An existing file is a SQLite database when its header says so. An empty one becomes one only
// with a SQLite ending (whether the station's own files already tie it to a database is the
// caller's to judge); anything else is refused as a missing path is.
std::string ExistingFileProblem(std::string_view target) {
    // The length is given because the header's 16th byte is a zero, where a view made from the
    // literal alone would stop.
    constexpr std::string_view kHeader("SQLite format 3\0", 16);
    std::ifstream file{std::string(target), std::ios::binary};
    std::string start(kHeader.size(), '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    const auto read = static_cast<std::size_t>(file.gcount());
    if (read == kHeader.size() && start == kHeader) {
        return {};
    }
    // Nothing read with the end reached means an empty file. A file that failed to open also reads
    // nothing but never reaches the end, so it falls through to the unreadable case below.
    if (read == 0 && file.eof()) {
        if (SqliteName(target)) {
            return {};
        }
        return "файл «" + std::string(target) +
               "» пуст: база данных SQLite в нём создаётся только при окончании .db, .sqlite или .sqlite3, "
               "а сервер PostgreSQL задаётся адресом postgresql://сервер/база или строкой «host=сервер "
               "dbname=база»";
    }
    if (!file.is_open() || (read == 0 && !file.eof())) {
        return "файл базы данных «" + std::string(target) + "» не читается";
    }
    return "SQLite: файл не является базой данных SQLite: «" + std::string(target) +
           "» (в его начале нет заголовка SQLite)";
}

// A connection string with its password= value (plain or quoted) replaced by nothing.
std::string RedactedConnectionString(std::string_view target) {
    // Copies the text pair by pair and leaves out the password pair, keeping the rest as the
    // operator wrote it: "host=h password=x dbname=d" becomes "host=h dbname=d". It relies on
    // libpq having accepted the text, so it does not check the syntax again.
    std::string result;
    std::size_t at = 0;
    while (at < target.size()) {
        while (at < target.size() && target[at] == ' ') {
            result += target[at++];
        }
        const std::size_t keyEnd = target.find('=', at);
        if (keyEnd == std::string_view::npos) {
            result += target.substr(at);
            break;
        }
        std::string_view key = target.substr(at, keyEnd - at);
        // libpq allows spaces around "=", so they are stripped from the key before it is compared
        // and skipped before the value.
        while (!key.empty() && key.back() == ' ') {
            key.remove_suffix(1);
        }
        std::size_t valueBegin = keyEnd + 1;
        while (valueBegin < target.size() && target[valueBegin] == ' ') {
            ++valueBegin;
        }
        std::size_t valueEnd = valueBegin;
        if (valueEnd < target.size() && target[valueEnd] == '\'') {
            // Looks for the closing quote; a backslash also skips the character after it, so the
            // quote in 'a\'b' does not end the value.
            for (++valueEnd; valueEnd < target.size() && target[valueEnd] != '\''; ++valueEnd) {
                valueEnd += target[valueEnd] == '\\' ? 1 : 0;
            }
            valueEnd = std::min(valueEnd + 1, target.size());
        } else {
            while (valueEnd < target.size() && target[valueEnd] != ' ') {
                // A backslash takes the next character with it, so an escaped space stays in the
                // value. At the end of the text this steps one too far, which the min below
                // corrects.
                valueEnd += target[valueEnd] == '\\' ? 2 : 1;
            }
            valueEnd = std::min(valueEnd, target.size());
        }
        if (key != "password") {
            result += target.substr(at, valueEnd - at);
        } else if (!result.empty() && result.back() == ' ') {
            // The space before the password goes with it; the one after it is copied on the next
            // round, so a single space remains between the neighbours.
            result.pop_back();
        }
        at = valueEnd;
    }
    while (!result.empty() && result.back() == ' ') {
        result.pop_back();
    }
    // When nothing but the password was given, no character is found and min turns npos into the
    // size, which gives an empty text instead of an exception.
    return result.substr(std::min(result.find_first_not_of(' '), result.size()));
}

} // namespace

bool IsPostgresTarget(std::string_view target) {
    return IsPostgresUri(target) || IsConnectionString(target);
}

// Returns an empty text when the target can be used, otherwise the message for the operator. It
// only looks: no server is contacted and no file is created.
std::string TargetProblem(std::string_view target) {
    if (IsPostgresUri(target)) {
        if (!ConnectionOptions(target)) {
            return "неверный адрес базы данных «" + RedactedTarget(target) +
                   "»: ожидается postgresql://[пользователь@][сервер][:порт]/база[?параметр=значение&...]";
        }
        return {};
    }
    if (IsConnectionString(target)) {
        return {};
    }
    // The error_code overload reports failures without throwing; a missing path simply does not
    // exist and goes on to the check of its ending.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(std::string(target), error);
    if (std::filesystem::is_directory(status)) {
        return "база данных «" + std::string(target) + "» — это папка, а не файл SQLite";
    }
    if (std::filesystem::exists(status)) {
        return ExistingFileProblem(target);
    }
    if (SqliteName(target)) {
        return {};
    }
    return "базы данных «" + std::string(target) +
           "» нет: новый файл SQLite создаётся только с окончанием .db, .sqlite или .sqlite3, а сервер "
           "PostgreSQL задаётся адресом postgresql://сервер/база или строкой «host=сервер dbname=база»";
}

std::string TargetIdentity(std::string_view target) {
    if (!IsPostgresTarget(target)) {
        std::error_code error;
        // Unlike canonical, this accepts a file that does not exist yet, and it gives "./line.db"
        // and "line.db" the same identity.
        const std::filesystem::path path = std::filesystem::weakly_canonical(std::string(target), error);
        return "sqlite:" +
               (error ? std::filesystem::absolute(std::string(target), error).string() : path.string());
    }
    // A URI that libpq refuses still counts as a PostgreSQL target; it gets an identity whose
    // fields are all empty.
    const auto options = ConnectionOptions(target).value_or(std::map<std::string, std::string>{});
    std::string identity = "postgresql:";
    // The fixed order makes the identity independent of how the target was written, and the
    // password takes no part in it. "host=srv dbname=line" gives "postgresql: service= host=srv
    // hostaddr= port= dbname=line user=".
    for (const char* key : {"service", "host", "hostaddr", "port", "dbname", "user"}) {
        const auto found = options.find(key);
        identity += std::string(" ") + key + "=" + (found != options.end() ? found->second : "");
    }
    return identity;
}

bool IsPostgresUri(std::string_view target) {
    return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

std::string RedactedTarget(std::string_view target) {
    if (IsConnectionString(target)) {
        return RedactedConnectionString(target);
    }
    if (!IsPostgresUri(target)) {
        return std::string(target);
    }
    const UriParts parts = Split(target);
    std::string authority(target.substr(parts.authorityBegin, parts.authorityEnd - parts.authorityBegin));
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        const std::size_t colon = authority.find(':');
        // Only a colon before the "@" starts a password; one after it belongs to the port. In
        // "u:p@h" the colon is at 1 and the "@" at 3, so two characters go and "u@h" is left.
        if (colon != std::string::npos && colon < at) {
            authority.erase(colon, at - colon);
        }
    }
    std::string result = std::string(target.substr(0, parts.authorityBegin)) + authority;
    std::string_view rest = target.substr(parts.authorityEnd);
    const std::size_t question = rest.find('?');
    if (question == std::string_view::npos) {
        return result + std::string(rest);
    }
    result += rest.substr(0, question);
    std::string_view query = rest.substr(question + 1);
    std::string fragment;
    if (const std::size_t hash = query.find('#'); hash != std::string_view::npos) {
        fragment = std::string(query.substr(hash));
        query = query.substr(0, hash);
    }
    std::string kept;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        if (!item.starts_with("password=") && !item.empty()) {
            kept += (kept.empty() ? "" : "&") + std::string(item);
        }
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    // The "?" is put back only if a parameter remains: "?password=x&sslmode=require" becomes
    // "?sslmode=require", while "?password=x" vanishes whole.
    return result + (kept.empty() ? "" : "?" + kept) + fragment;
}

std::string WithoutPassword(std::string_view text, std::string_view target) {
    std::string result(text);
    for (const std::string& password : Passwords(target)) {
        // An empty password would be found at every position, and the loop below would never end.
        if (password.empty()) {
            continue;
        }
        for (std::size_t at = result.find(password); at != std::string::npos;
             at = result.find(password, at)) {
            result.replace(at, password.size(), "***");
        }
    }
    return result;
}

std::unique_ptr<Database> OpenDatabase(const std::string& target, std::chrono::milliseconds serverWait) {
    if (const std::string problem = TargetProblem(target); !problem.empty()) {
        // Marked as not unreachable, because trying again later cannot mend a wrong target.
        throw DatabaseError(problem, false);
    }
    if (IsPostgresTarget(target)) {
        try {
            return OpenPostgres(target, serverWait);
        } catch (const DatabaseError& error) {
            // Thrown anew with any password masked in the message; the unreachable mark is carried
            // over so that the caller can still tell a lost connection from a fault.
            throw DatabaseError(WithoutPassword(error.what(), target), error.unreachable());
        }
    }
    return OpenSqlite(target);
}

} // namespace strizh::production
