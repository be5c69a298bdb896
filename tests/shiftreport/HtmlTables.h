#pragma once

#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

// The tables of a shift report's page, read back as text for comparing with the JSON report.
namespace strizh::shifttest {

using Table = std::vector<std::vector<std::string>>;

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string Unescaped(std::string text) {
    for (const auto& [entity, character] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}, {"\u00a0", ""}}) {
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at)) {
            text.replace(at, entity.size(), character);
            at += character.size();
        }
    }
    return text;
}

// The body rows of the page's table with that id, each cell's text unescaped and without the
// no-break spaces that group digits.
inline Table HtmlTable(const std::string& html, const std::string& id) {
    Table table;
    std::smatch found;
    if (!std::regex_search(html, found, std::regex("<table id=\"" + id + "\"[^>]*>([\\s\\S]*?)</table>"))) {
        return table;
    }
    const std::string body = found[1];
    const std::regex row("<tr>([\\s\\S]*?)</tr>");
    const std::regex cell("<td[^>]*>([\\s\\S]*?)</td>");
    for (auto r = std::sregex_iterator(body.begin(), body.end(), row); r != std::sregex_iterator(); ++r) {
        const std::string cells = (*r)[1];
        std::vector<std::string> texts;
        for (auto c = std::sregex_iterator(cells.begin(), cells.end(), cell); c != std::sregex_iterator();
             ++c) {
            texts.push_back(Unescaped((*c)[1]));
        }
        if (!texts.empty()) {
            table.push_back(texts);
        }
    }
    return table;
}

} // namespace strizh::shifttest
