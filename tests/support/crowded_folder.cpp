// tests/support/crowded_folder.cpp: the names of a big folder that compete for their aliases.
#include "tests/support/crowded_folder.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

std::string Numbered(const char* pattern, std::size_t number)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, number);
    return text;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

} // namespace

std::vector<std::string> CrowdedFolderNames(std::size_t count, bool with_backslashes)
{
    // Each kind in turn, so that the kinds are mixed in the folder's order.
    const char* const kinds[] = {
        "greensleeves %zu.cmf", // long names of one shape: tails of up to four digits
        "Greensleeves %zu (live).cmf",
        "green-sleeves-%zu.CMF",
        "SONG%04zu.CMF", // its own alias
        "tune%zu.cmf",   // lower case, else 8.3
        "TUNE%zu.CMF",   // its case twin
        "Tune%zu.Cmf",   // and another
        "mix%zu.cmf",    // case twins without the upper-case name
        "Mix%zu.cmf",
        "GREENS~%zu.CMF",     // looks like a tail of the long names
        "picture %zu.jpeg",   // a long extension
        "ARCH%zu.ZIP",        // archives, own alias
        "my archive %zu.zip", // archives, long
        "x+y,%zu.zip",        // characters a short name may not hold
        ".hidden%zu",         // a leading dot
        "NOTES%zu",           // no extension
        "notes%zu",
        "a.b.%zu.txt",      // extra dots
        "-dash%zu.cmf",     // never read as an option
        "x\\SONG%04zu.CMF", // a backslash is part of a file's name, no separator
        "a\\b%zu.cmf",
    };
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (std::size_t number = 1; names.size() < count; ++number) {
        for (const char* kind : kinds) {
            if (names.size() == count) break;
            std::string name = Numbered(kind, number);
            if (!with_backslashes && name.find('\\') != std::string::npos) continue;
            if (seen.insert(name).second) names.push_back(std::move(name));
        }
    }
    return names;
}

std::vector<std::string> LookupQuestions(const std::vector<std::string>& names,
                                         const std::vector<std::string>& aliases, std::size_t step)
{
    std::vector<std::string> questions = {"ABSENT.CMF", "absent.cmf", "GREENS~9.ZIP", "NOTES",
                                          "NOEXT"};
    for (std::size_t i = 0; i < names.size(); i += step) {
        for (const std::string& name : {names[i], aliases[i]}) {
            if (name.find('\\') != std::string::npos) continue;
            questions.push_back(name);
            questions.push_back(Lower(name));
        }
    }
    return questions;
}
