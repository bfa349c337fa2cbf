// tests/support/shared_corpus.h: the shared corpus beside the checkout (real songs and archives
// made by other tools), and one way for a test to skip, saying why, when a part of it is absent.
//
//     TEST(SharedArchives, ...)
//     {
//         SKIP_WITHOUT_SHARED_CORPUS("zip", "cmf");
//         const auto archive = SharedCorpus() / "zip" / "SONGS.ZIP";
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

// The corpus folder the build was configured with; its parts are folders such as "cmf" and
// "zip/legacy".
std::filesystem::path SharedCorpus();

// Why the parts cannot be read ("the shared corpus has no folder ..."), or nothing when they
// are all there.
std::optional<std::string> MissingCorpusParts(std::initializer_list<const char*> parts);

// True when the build requires the corpus: its absence is then a failure, not a skip.
bool SharedCorpusRequired();

// Ends the test here when a part is absent: skipped with the reason, or failed when the build
// requires the corpus.
#define SKIP_WITHOUT_SHARED_CORPUS(...)                                                            \
    do {                                                                                           \
        if (const std::optional<std::string> missing_ = MissingCorpusParts({__VA_ARGS__})) {       \
            if (SharedCorpusRequired()) FAIL() << *missing_;                                       \
            GTEST_SKIP() << *missing_;                                                             \
        }                                                                                          \
    } while (false)
