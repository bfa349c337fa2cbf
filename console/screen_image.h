// console/screen_image.h: screen image files copied onto the console's cells in one operation.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Console;
class FileSystem;
class OpenFile;

class ScreenImageLoader {
public:
    // A name is opened in the current directory as named; else a name without a directory in
    // each of data_directories in turn (the jukebox's own pictures); else it is looked up in
    // the current directory by alias or real name, in any case.
    ScreenImageLoader(Console& console, FileSystem& files,
                      std::vector<std::string> data_directories);

    void LoadScreenImage(std::string_view name);

private:
    std::unique_ptr<OpenFile> OpenImage(std::string_view name);

    Console& console_;
    FileSystem& files_;
    std::vector<std::string> data_directories_;
};
