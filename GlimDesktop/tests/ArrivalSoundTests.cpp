/*
 * Checks that ArrivalSound starts the first player that works, stops it before playing again, and
 * stays quiet when there is none. The player is a shell script written to a temporary directory;
 * it notes its pid and argument in a file named played, which the tests poll because the script
 * runs as a separate process.
 */
#include "GlimDesktop/Sound/ArrivalSound.hpp"

#include "GlimSystem/Files/PrivateDirectory.hpp"
#include "GlimTesting/ScopedEnvironment.hpp"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace glim::desktop {
namespace {

// A player that notes each file it is given and its pid, then keeps sounding until killed.
std::string recordingPlayer(const std::string& directory) {
    const std::string path = directory + "/player";
    // The note is written before exec, and exec keeps the shell's pid, so the number in the file
    // is that of the process left sleeping. The 30 seconds bound how long a player nobody stops
    // can linger.
    std::ofstream(path) << "#!/bin/sh\necho \"$$ $1\" >> " << directory << "/played\nexec sleep 30\n";
    ::chmod(path.c_str(), 0700);
    return path;
}

std::vector<std::string> lines(const std::string& path) {
    // A file that does not exist yet reads as no lines, which is what the polling starts from.
    std::ifstream in(path);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Waits for the player's child to write, for ten seconds at most.
std::vector<std::string> linesOnceThereAre(const std::string& path, std::size_t count) {
    for (int attempt = 0; attempt < 1000 && lines(path).size() < count; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // May still return fewer lines than asked for, so callers assert the size before they index.
    return lines(path);
}

bool running(const std::string& line) {
    const pid_t pid = std::stoi(line.substr(0, line.find(' ')));
    // Signal 0 delivers nothing and only asks whether the pid exists. A child that was killed but
    // not yet waited for still exists, so false means it was reaped as well.
    return ::kill(pid, 0) == 0;
}

TEST(ArrivalSound, TheFirstPlayerThatStartsPlaysAndPlayingAgainStopsTheLast) {
    const auto directory = sys::PrivateDirectory::createTemporary("glim-sound-");
    const std::string player = recordingPlayer(directory.path());
    // The first path does not exist, so a recorded line proves that the second candidate was
    // tried.
    ArrivalSound sound("/chime.wav", {directory.path() + "/missing-player", player});
    sound.play();
    auto played = linesOnceThereAre(directory.path() + "/played", 1);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_NE(played[0].find(" /chime.wav"), std::string::npos);
    sound.play();
    played = linesOnceThereAre(directory.path() + "/played", 2);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_FALSE(running(played[0])) << "stop, then play";
}

// The players are named, as a desktop has them on its PATH.
TEST(ArrivalSound, ANamedPlayerIsFoundOnTheProcesssPath) {
    const auto directory = sys::PrivateDirectory::createTemporary("glim-sound-");
    const std::string player = recordingPlayer(directory.path());
    glim::testing::ScopedEnvironment environment;
    // The system directories stay on the path because the script itself has to find sleep.
    environment.set("PATH", directory.path() + ":/usr/bin:/bin");
    ArrivalSound sound("/chime.wav", {"missing-player", "player"});
    sound.play();
    const auto played = linesOnceThereAre(directory.path() + "/played", 1);
    ASSERT_EQ(played.size(), 1u) << "the player on the PATH did not play";
    EXPECT_NE(played[0].find(" /chime.wav"), std::string::npos);
}

TEST(ArrivalSound, WithoutAPlayerThereIsSilence) {
    ArrivalSound sound("/chime.wav", {"/nonexistent/pw-play"});
    EXPECT_NO_THROW({
        sound.play();
        sound.play();
    }) << "a player that cannot start is no error";
}

}  // namespace
}  // namespace glim::desktop
