// Writes the arrival chime, a short two-note sine with a soft decay, as 16-bit mono WAV.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numbers>
#include <vector>

namespace {

void put(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write-chime <file.wav>\n";
        return 2;
    }
    constexpr std::uint32_t rate = 22050;
    constexpr double seconds = 0.18;
    std::vector<std::int16_t> samples;
    const auto count = static_cast<std::size_t>(rate * seconds);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double pitch = t < 0.06 ? 1568.0 : 2093.0;
        const double envelope = std::exp(-t * 22) * std::min(1.0, t * 400);
        samples.push_back(static_cast<std::int16_t>(9000 * envelope * std::sin(2 * std::numbers::pi * pitch * t)));
    }
    std::ofstream out(argv[1], std::ios::binary);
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
    for (const auto sample : samples)
        put(out, static_cast<std::uint16_t>(sample), 2);
    return out ? 0 : 1;
}
