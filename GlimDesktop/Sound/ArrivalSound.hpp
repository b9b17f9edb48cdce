#pragma once

#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace glim::desktop {

// The short chime when an agent has walked up to the owner, played by the first sound player
// that starts. Playing again stops the one still sounding. Without a player, silence.
class ArrivalSound {
public:
    static std::vector<std::string> defaultPlayers() { return {"pw-play", "paplay", "aplay"}; }

    // The players are looked up in the PATH of `environment`, which they also run in: a sound
    // server is found through the session's variables. By default the process's own, read now.
    ArrivalSound(std::string soundFile, std::vector<std::string> players = defaultPlayers(),
                 std::vector<std::string> environment = processEnvironment());
    static std::vector<std::string> processEnvironment();
    ~ArrivalSound();
    ArrivalSound(const ArrivalSound&) = delete;
    ArrivalSound& operator=(const ArrivalSound&) = delete;

    // Returns at once; the player runs on a thread of its own, for two seconds at most.
    void play();

private:
    std::string soundFile_;
    std::vector<std::string> players_;
    std::vector<std::string> environment_;
    std::jthread player_;
};

}  // namespace glim::desktop
