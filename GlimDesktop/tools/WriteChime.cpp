// Writes one of the program's sounds as 16-bit mono WAV: "arrival", a short two-note chime with a
// soft decay, or "notification", three rising notes that ask for attention without alarm.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t rate = 22050;

struct Note {
    double start;
    double pitch;
};

void put(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Each note sounds from its start until the next one begins. The decay runs from the first note
// on, or from each note's own onset when every note is struck anew.
std::vector<std::int16_t> render(const std::vector<Note>& notes, double seconds, double decay,
                                 bool restrike) {
    std::vector<std::int16_t> samples;
    const auto count = static_cast<std::size_t>(rate * seconds);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        std::size_t current = 0;
        while (current + 1 < notes.size() && notes[current + 1].start <= t) ++current;
        const double since = restrike ? t - notes[current].start : t;
        const double envelope = std::exp(-since * decay) * std::min(1.0, since * 400);
        samples.push_back(static_cast<std::int16_t>(
            9000 * envelope * std::sin(2 * std::numbers::pi * notes[current].pitch * t)));
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::string_view(argv[1]) != "arrival" && std::string_view(argv[1]) != "notification")) {
        std::cerr << "usage: write-chime arrival|notification <file.wav>\n";
        return 2;
    }
    const bool arrival = std::string_view(argv[1]) == "arrival";
    const std::vector<std::int16_t> samples =
        arrival ? render({{0, 1568.0}, {0.06, 2093.0}}, 0.18, 22, false)
                : render({{0, 1046.5}, {0.09, 1318.5}, {0.18, 1568.0}}, 0.42, 9, true);
    std::ofstream out(argv[2], std::ios::binary);
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    put(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 1, 2);
    put(out, rate, 4);
    put(out, rate * 2, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, dataBytes, 4);
    for (const auto sample : samples) put(out, static_cast<std::uint16_t>(sample), 2);
    return out ? 0 : 1;
}
