// tests/tools/compose/source_tree.h: where the tests find the demo scores.
#pragma once

#include <cstdlib>
#include <filesystem>

// JUKEBOX_SOURCE_DIR from the environment when it is set, else the tree this build came from.
inline std::filesystem::path SourceTree()
{
    const char* from_environment = std::getenv("JUKEBOX_SOURCE_DIR");
    return from_environment != nullptr ? from_environment : COMPOSE_TEST_SOURCE_TREE;
}
