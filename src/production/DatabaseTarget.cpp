#include "production/DatabaseTarget.h"

#include "production/PostgresDatabase.h"
#include "production/SqliteDatabase.h"

#include <vector>

namespace strizh::production {
namespace {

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
    if (!IsPostgresUri(uri)) {
        return found;
    }
    const UriParts parts = Split(uri);
    const std::string_view authority =
        uri.substr(parts.authorityBegin, parts.authorityEnd - parts.authorityBegin);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        if (const std::size_t colon = user.find(':'); colon != std::string_view::npos) {
            found.emplace_back(user.substr(colon + 1));
        }
    }
    const std::size_t question = uri.find('?', parts.authorityEnd);
    if (question != std::string_view::npos) {
        std::string_view query = uri.substr(question + 1);
        query = query.substr(0, query.find('#'));
        while (!query.empty()) {
            const std::size_t amp = query.find('&');
            const std::string_view item = query.substr(0, amp);
            if (item.starts_with("password=")) {
                found.emplace_back(item.substr(9));
            }
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        }
    }
    return found;
}

} // namespace

bool IsPostgresUri(std::string_view target) {
    return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

std::string RedactedTarget(std::string_view target) {
    if (!IsPostgresUri(target)) {
        return std::string(target);
    }
    const UriParts parts = Split(target);
    std::string authority(target.substr(parts.authorityBegin, parts.authorityEnd - parts.authorityBegin));
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
        const std::size_t colon = authority.find(':');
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
    return result + (kept.empty() ? "" : "?" + kept) + fragment;
}

std::string WithoutPassword(std::string_view text, std::string_view target) {
    std::string result(text);
    for (const std::string& password : Passwords(target)) {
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

std::unique_ptr<Database> OpenDatabase(const std::string& target) {
    if (IsPostgresUri(target)) {
        try {
            return OpenPostgres(target);
        } catch (const DatabaseError& error) {
            throw DatabaseError(WithoutPassword(error.what(), target), error.unreachable());
        }
    }
    return OpenSqlite(target);
}

} // namespace strizh::production
