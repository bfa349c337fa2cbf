// tests/support/answering_link.h: the jukebox's end of the link for a test that runs a companion
// by itself: a socket pair whose own end answers each report of a created file as the jukebox
// does once it has taken note of it, and keeps the names reported.
//
//     AnsweringLink link;
//     RunShellIn(area.Path(), {"/C", "DIR *.ZIP > ZEBL"}, path, {link.Entry()});
//     EXPECT_EQ(link.Reported(), std::vector<std::string>{"ZEBL"});
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AnsweringLink {
public:
    AnsweringLink();
    ~AnsweringLink();
    AnsweringLink(const AnsweringLink&) = delete;
    AnsweringLink& operator=(const AnsweringLink&) = delete;

    // "JUKEBOX_LINK_FD=N", for the companion's environment.
    std::string Entry() const;
    // The files reported, by name, and each temporary name announced, as "temporary NAME".
    std::vector<std::string> Reported() const;
    // The jukebox is gone: its end closes, and nothing is answered any more.
    void CloseOwnEnd();

private:
    void Answer();

    int own_end_ = -1;
    int commands_end_ = -1;
    std::atomic<bool> stopping_{false};
    mutable std::mutex guard_;
    std::vector<std::string> reported_;
    std::thread answering_;
};
