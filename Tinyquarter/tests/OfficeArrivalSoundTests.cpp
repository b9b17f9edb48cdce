/*
 * Follows an arrival from a snapshot through the office controller and the sound to an external
 * player, which is replaced by a script placed first on PATH. The script writes one line for each
 * play, and the callback counts the requests to play, so the test can compare both with the
 * snapshots it fed in. Playing happens on another thread and in another process, so the lines have
 * to be waited for, while the counter can be read at once.
 */
#include "Tinyquarter/tests/OfficeFixture.hpp"

#include "GlimDesktop/Sound/ArrivalSound.hpp"

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace glim::app {
namespace {

const SessionID a = fx::session("claude-code", "a");
const SessionID b = fx::session("codex", "b");

// Puts a `pw-play` first on PATH that notes its pid and arguments, then sounds until killed.
class RecordingPlayer {
public:
    explicit RecordingPlayer(const std::string& directory) : log_(directory + "/played") {
        const std::string player = directory + "/pw-play";
        // The shell logs its own pid, and exec keeps that pid for the sleep that replaces it. The
        // number in the log therefore belongs to the process that goes on sounding.
        std::ofstream(player) << "#!/bin/sh\necho \"$$ $*\" >> " << log_ << "\nexec sleep 30\n";
        ::chmod(player.c_str(), 0700);
        const char* path = std::getenv("PATH");
        // Copied before PATH is changed, since setenv may make the pointer from getenv invalid.
        saved_ = path ? path : "";
        ::setenv("PATH", (directory + ":" + saved_).c_str(), 1);
    }
    ~RecordingPlayer() { ::setenv("PATH", saved_.c_str(), 1); }
    // A copy would put PATH back when it went away, while the original still needed its own.
    RecordingPlayer(const RecordingPlayer&) = delete;
    RecordingPlayer& operator=(const RecordingPlayer&) = delete;

    std::vector<std::string> plays() const {
        std::ifstream in(log_);
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }
    // The player runs on the sound's own thread: waits for it, ten seconds at most.
    std::vector<std::string> playsOnceThereAre(std::size_t count) const {
        for (int attempt = 0; attempt < 1000 && plays().size() < count; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // After a timeout this returns what there is, so callers check the count themselves.
        return plays();
    }

private:
    std::string log_;
    std::string saved_;
};

// Signal 0 is not delivered; the call only tells whether the pid, the first word of the line,
// still exists. A killed child that nobody has waited for still counts as existing, so false means
// it has been reaped as well.
bool running(const std::string& play) {
    return ::kill(std::stoi(play.substr(0, play.find(' '))), 0) == 0;
}

TEST_F(OfficeFixture, EachArrivalAtTheOwnerPlaysTheChimeOnce) {
    const std::string chime = std::string(GLIM_ART_BUILD_DIR) + "/sounds/arrival.wav";
    {
        std::ifstream file(chime, std::ios::binary);
        std::string riff(4, '\0');
        // Looked at first, so that a chime missing from the build fails here by name and not later
        // as a puzzling lack of sound.
        ASSERT_TRUE(file.read(riff.data(), 4)) << chime;
        EXPECT_EQ(riff, "RIFF") << "the chime written at build time";
    }
    const RecordingPlayer player(directory.path());
    auto sound = std::make_shared<desktop::ArrivalSound>(chime);
    // Cut: a visitor stands at the owner's desk the moment its request arrives.
    reducesMotion = true;
    auto office = std::make_unique<OfficePanelController>(
        Configuration{}, std::string(GLIM_ART_BUILD_DIR),
        OfficePanelController::Dependencies{defaults, clock, [this] { return reducesMotion; },
                                            [this, sound] {
                                                ++arrivalSounds;
                                                sound->play();
                                            },
                                            &timers});
    const Snapshot calm = fx::snapshot({fx::agent(a, fx::working()), fx::agent(b, fx::working())});
    const Snapshot aWaits =
        fx::snapshot({fx::agent(a, fx::working()), fx::agent(b, fx::working())}, {fx::approval(a, "r1", 1)});
    const Snapshot bWaits =
        fx::snapshot({fx::agent(a, fx::working()), fx::agent(b, fx::working())}, {fx::approval(b, "r2", 1)});
    office->show();
    office->update(calm);
    office->update(aWaits);
    EXPECT_TRUE(player.plays().empty()) << "the sound is off until the user turns it on";

    office->setArrivalSoundPreference(true);
    // The calm snapshot takes the visitor away, so that the next request counts as a new arrival.
    office->update(calm);
    office->update(aWaits);
    std::vector<std::string> plays = player.playsOnceThereAre(1);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].substr(plays[0].find(' ') + 1), chime);
    // The same request again brings nobody new and must add no play. The request from b does, so
    // the total is two, not three.
    office->update(aWaits);
    office->update(bWaits);
    plays = player.playsOnceThereAre(2);
    ASSERT_EQ(plays.size(), 2u) << "one play per arrival, none for a visitor already there";
    EXPECT_FALSE(running(plays[0])) << "stop, then play";

    office->hide();
    office->update(calm);
    office->update(aWaits);
    // The counter is used because silence leaves no line to wait for. It stands at two, from the
    // plays for a and then b.
    EXPECT_EQ(arrivalSounds, 2) << "a hidden office stays silent";
}

}  // namespace
}  // namespace glim::app
