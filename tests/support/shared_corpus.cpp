// tests/support/shared_corpus.cpp: where the shared corpus is and which of its parts are there.
#include "tests/support/shared_corpus.h"

std::filesystem::path SharedCorpus()
{
    return JUKEBOX_SHARED_CORPUS;
}

std::optional<std::string> MissingCorpusParts(std::initializer_list<const char*> parts)
{
    std::string missing;
    for (const char* part : parts) {
        std::error_code error;
        if (std::filesystem::is_directory(SharedCorpus() / part, error)) continue;
        missing += missing.empty() ? "" : ", ";
        missing += part;
    }
    if (missing.empty()) return std::nullopt;
    return "the shared corpus has no " + missing + " in " + SharedCorpus().string() +
           " (songs and archives made by other tools, kept beside the checkout)";
}

bool SharedCorpusRequired()
{
    return JUKEBOX_REQUIRE_SHARED_CORPUS != 0;
}
