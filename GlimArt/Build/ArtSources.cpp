/*
 * Reads the text sources of the art into one ArtSources. readArtSources() picks and orders the
 * files, and a FileReader goes through each one line by line, where a statement that opens a
 * drawing also consumes the rows below it. Palette, sheets, props and vendors add up over all
 * files, while keys and the current sheet end with their file. Colour references and the frames
 * named by rows, clips and tiles are stored as text and not looked up here; buildArt() resolves
 * them.
 */
#include "GlimArt/Build/ArtSources.hpp"

#include "GlimArt/Hair/HairRecolour.hpp"
#include "GlimSystem/Files/ReadFile.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>

#include <fmt/format.h>

namespace glim::art {

ArtSourceError::ArtSourceError(const std::string& file, std::size_t line, const std::string& problem)
    : Error(fmt::format("{}:{}: {}", file, line, problem)) {}

namespace {

// 4 MiB, the limit handed to readFile for each source file.
constexpr std::size_t maximumSourceBytes = 4 * 1024 * 1024;

std::vector<std::string> words(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> result;
    for (std::string word; stream >> word;) result.push_back(word);
    return result;
}

// Carriage returns count as space, so files with CRLF line ends read the same as those with LF.
// Text of nothing but such characters gives an empty string, which callers treat as a blank line.
std::string trim(const std::string& text) {
    const std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

// One reader serves one file. It adds to the shared sources_ by reference, so what it read before
// a failure stays there.
class FileReader {
public:
    FileReader(std::string displayName, const std::string& text, ArtSources& sources)
        : file_(std::move(displayName)), sources_(sources) {
        // All lines are split up front, so rows() can look at the next line and leave it
        // unconsumed.
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) lines_.push_back(line);
    }

    void read() {
        while (index_ < lines_.size()) {
            const std::string line = trim(lines_[index_]);
            // Advanced before the statement runs, so index_ is the line's number counted from 1,
            // which fail() and here() report. Statements with a drawing move it on past their
            // rows.
            ++index_;
            // "#" starts a comment at the beginning of a line alone, which leaves it free for
            // colour values later on. Inside a drawing rows() reads the lines, and there "#" is a
            // pixel character like any other.
            if (line.empty() || line.front() == '#') continue;
            statement(words(line));
        }
    }

private:
    [[noreturn]] void fail(const std::string& problem, std::size_t line = 0) const {
        throw ArtSourceError(file_, line == 0 ? index_ : line, problem);
    }

    SourcePlace here() const { return {file_, index_}; }

    int number(const std::string& text) const {
        int value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be used up: "-3" is accepted, "12px" and "+3" are not, and a value
        // too large for int sets the error.
        if (error != std::errc() || end != text.data() + text.size())
            fail("\"" + text + "\" is not a whole number");
        return value;
    }

    // Splits at the first "x": "16x32" gives 16 and 32, while "16x32x2" fails because "32x2" is
    // not a number.
    std::pair<int, int> size(const std::string& text) const {
        const std::size_t x = text.find('x');
        if (x == std::string::npos) fail("\"" + text + "\" is not a size such as 16x32");
        const int width = number(text.substr(0, x));
        const int height = number(text.substr(x + 1));
        if (width < 1 || height < 1) fail("sizes must be positive");
        return {width, height};
    }

    // The list may already hold sheets from earlier files, so inSheet_ has to be true as well;
    // without it a stray statement at the top of a file would change another file's sheet. The
    // reference is good until another sheet is added.
    SheetSource& sheet() {
        if (sources_.sheets.empty() || !inSheet_)
            fail("this statement belongs after a sheet or template line");
        return sources_.sheets.back();
    }

    // Handles one line by its first word. Word counts are checked before words are indexed, and
    // the messages show the expected form.
    void statement(const std::vector<std::string>& w) {
        const std::string& verb = w[0];
        if (verb == "colour") {
            if (w.size() != 3) fail("write: colour NAME #rrggbb");
            const auto colour = hair::parseHex(w[2]);
            if (!colour || w[2].front() != '#') fail("\"" + w[2] + "\" is not #rrggbb");
            // The palette is shared by all files, so a name may be given once over the whole
            // directory.
            if (!sources_.palette.emplace(w[1], colour->packed()).second)
                fail("the colour " + w[1] + " is named twice");
        } else if (verb == "key") {
            if (w.size() != 3 || w[1].size() != 1) fail("write: key C COLOUR");
            // In drawings "." is a transparent pixel and "_" is a patch's mark for keeping the
            // pixel beneath.
            if (w[1] == "." || w[1] == "_") fail("\".\" and \"_\" are reserved");
            // A later key line for the same character replaces the earlier one for the drawings
            // that follow; rows already read hold the colour's name and do not change. The colour
            // may be a "@role", which a variant fills in.
            keys_[w[1][0]] = w[2];
        } else if (verb == "sheet" || verb == "template") {
            SheetSource source;
            // Index of the size word, 3 for a sheet and 1 for a template, so that both forms share
            // the code below. A template keeps its empty name, by which buildArt() recognises it.
            std::size_t next = 0;
            if (verb == "sheet") {
                if (w.size() < 4) fail("write: sheet NAME PATH WxH [scale N] [placeholder #rrggbb]");
                source.name = w[1];
                source.path = w[2];
                next = 3;
            } else {
                if (w.size() < 2) fail("write: template WxH");
                next = 1;
            }
            std::tie(source.frameWidth, source.frameHeight) = size(w[next]);
            for (std::size_t i = next + 1; i + 1 < w.size(); i += 2) {
                if (w[i] == "scale")
                    source.scale = number(w[i + 1]);
                else if (w[i] == "placeholder")
                    source.placeholderColour = w[i + 1];
                else
                    fail("unknown sheet option \"" + w[i] + "\"");
            }
            // The loop takes options in pairs and stops short of a lone last word, which is caught
            // here: "sheet s p 16x32 scale" leaves one word over.
            if ((w.size() - next - 1) % 2 != 0) fail("a sheet option lacks its value");
            if (source.scale < 1) fail("the scale must be at least 1");
            // Opens the first image, so row lines work without an image line before them.
            source.images.emplace_back();
            source.place = here();
            sources_.sheets.push_back(std::move(source));
            inSheet_ = true;
        } else if (verb == "hair") {
            HairSource hair;
            hair.place = here();
            for (std::size_t i = 1; i < w.size(); ++i) {
                if (w[i] == "unmapped") {
                    // Exactly one word may follow "unmapped". From "hair a b unmapped c" come the
                    // shades a and b, the base a and the unmapped colour c.
                    if (i + 2 != w.size()) fail("write: hair BASE SHADE... unmapped COLOUR");
                    hair.unmapped = w[i + 1];
                    break;
                }
                hair.shades.push_back(w[i]);
            }
            if (hair.shades.empty()) fail("a hair line names its base shade first");
            // The base stays in the list of shades too, as its first entry.
            hair.base = hair.shades.front();
            sheet().hair = hair;
        } else if (verb == "variant") {
            if (w.size() < 4) fail("write: variant NAME SHEET PATH role=colour...");
            VariantSource variant{w[1], w[2], w[3], {}, here()};
            for (std::size_t i = 4; i < w.size(); ++i) {
                // Split at the first "=": "skin=peach" makes "@skin" stand for peach in this
                // variant.
                const std::size_t equals = w[i].find('=');
                if (equals == std::string::npos) fail("\"" + w[i] + "\" is not role=colour");
                variant.roles[w[i].substr(0, equals)] = w[i].substr(equals + 1);
            }
            sheet().variants.push_back(std::move(variant));
        } else if (verb == "frame") {
            frame(w);
        } else if (verb == "row") {
            // Frame names are not checked yet, so a row may stand above the frames it places.
            sheet().images.back().push_back({w.begin() + 1, w.end()});
        } else if (verb == "image") {
            sheet().images.emplace_back();
        } else if (verb == "clip") {
            if (w.size() < 3) fail("write: clip NAME [fps N] FRAME...");
            ClipSource clip{w[1], std::nullopt, {}, here()};
            std::size_t first = 2;
            // As the third word, "fps" is read as the option and not as a frame. "clip walk fps 8
            // a b" has its frames from word 4, "clip walk a b" from word 2.
            if (w[2] == "fps") {
                if (w.size() < 5) fail("write: clip NAME fps N FRAME...");
                double fps = 0;
                const auto [end, error] = std::from_chars(w[3].data(), w[3].data() + w[3].size(), fps);
                if (error != std::errc() || end != w[3].data() + w[3].size())
                    fail("\"" + w[3] + "\" is not a number");
                clip.fps = fps;
                first = 4;
            }
            clip.frames.assign(w.begin() + static_cast<std::ptrdiff_t>(first), w.end());
            sheet().clips.push_back(std::move(clip));
        } else if (verb == "tile") {
            if (w.size() != 3) fail("write: tile NAME FRAME");
            sheet().tiles.emplace_back(w[1], w[2]);
        } else if (verb == "prop") {
            if (w.size() != 3) fail("write: prop NAME PATH");
            // Cleared before the rows are read, or the prop's colours would be recorded as uses of
            // the sheet above. Sheet statements after a prop need a new sheet line.
            inSheet_ = false;
            // Taken now because rows() moves the current line.
            const SourcePlace place = here();
            PropSource prop{w[1], w[2], rows(0, 0, false), place};
            sources_.props.push_back(std::move(prop));
        } else if (verb == "vendor") {
            if (w.size() < 3) fail("write: vendor NAME COLOUR providers=... models=...");
            VendorSource vendor{w[1], w[2], {}, {}};
            for (std::size_t i = 3; i < w.size(); ++i) {
                const std::size_t equals = w[i].find('=');
                const std::string field = w[i].substr(0, equals);
                std::vector<std::string>* list = field == "providers" ? &vendor.providers
                                                 : field == "models"  ? &vendor.models
                                                                      : nullptr;
                // Without "=", the field is the whole word, so a bare "providers" does find a
                // list; the second test rejects it.
                if (!list || equals == std::string::npos)
                    fail("\"" + w[i] + "\" is not providers=... or models=...");
                std::istringstream parts(w[i].substr(equals + 1));
                for (std::string part; std::getline(parts, part, ',');) {
                    // Empty parts are dropped, so "a,,b" gives a and b.
                    if (!part.empty()) list->push_back(part);
                }
            }
            sources_.vendors.push_back(std::move(vendor));
        } else {
            fail("unknown statement \"" + verb + "\"");
        }
    }

    // Draws a frame from the rows below, or derives it from one drawn earlier in the same sheet.
    // As the base must already exist, frames cannot depend on each other in a circle.
    void frame(const std::vector<std::string>& w) {
        SheetSource& target = sheet();
        if (w.size() < 2) fail("write: frame NAME");
        const std::string& name = w[1];
        if (target.frames.contains(name)) fail("the frame " + name + " is drawn twice");
        if (w.size() == 2) {
            target.frames[name] = rows(target.frameWidth, target.frameHeight, false);
            return;
        }
        if (w.size() < 5 || w[2] != "=") fail("write: frame NAME = BASE shift DX DY | mirror | patch X Y");
        const auto base = target.frames.find(w[3]);
        if (base == target.frames.end()) fail("no frame " + w[3] + " is drawn before this line");
        const Drawing& from = base->second;
        // Starts with every pixel empty, that is transparent, so a shift has to write just the
        // pixels it covers.
        Drawing result{from.width, from.height, std::vector<std::string>(from.pixels.size())};
        const std::string& how = w[4];
        // Flips left to right: in a frame 4 wide, x = 0 takes the pixel from x = 3.
        if (how == "mirror" && w.size() == 5) {
            for (int y = 0; y < from.height; ++y)
                for (int x = 0; x < from.width; ++x)
                    result.pixels[static_cast<std::size_t>(y * from.width + x)] =
                        from.at(from.width - 1 - x, y);
        } else if (how == "shift" && w.size() == 7) {
            const int dx = number(w[5]);
            const int dy = number(w[6]);
            for (int y = 0; y < from.height; ++y)
                for (int x = 0; x < from.width; ++x) {
                    // Looks back from target to source, so positive values move the picture right
                    // and down. With dx = 2, x = 2 takes source 0, while x = 0 and 1 have no
                    // source and stay transparent; what leaves the frame is lost.
                    const int sx = x - dx;
                    const int sy = y - dy;
                    if (sx >= 0 && sy >= 0 && sx < from.width && sy < from.height)
                        result.pixels[static_cast<std::size_t>(y * from.width + x)] = from.at(sx, sy);
                }
        } else if (how == "patch" && w.size() == 7) {
            const int px = number(w[5]);
            const int py = number(w[6]);
            // Kept for the message below, since reading the patch moves index_ past its rows.
            const std::size_t patchLine = index_;
            result = from;
            const Drawing patch = rows(0, 0, true);
            // The patch must fit whole: one 4 wide in a frame 16 wide can start at 12 at most.
            if (px < 0 || py < 0 || px + patch.width > from.width || py + patch.height > from.height)
                fail("the patch reaches outside the frame", patchLine);
            for (int y = 0; y < patch.height; ++y)
                for (int x = 0; x < patch.width; ++x) {
                    const std::string& pixel = patch.at(x, y);
                    // "_" keeps the base's pixel, while "." is stored as an empty pixel and so
                    // clears what was there.
                    if (pixel != "_")
                        result.pixels[static_cast<std::size_t>((py + y) * from.width + px + x)] = pixel;
                }
        } else {
            fail("write: frame NAME = BASE shift DX DY | mirror | patch X Y");
        }
        target.frames[name] = std::move(result);
    }

    // Rows up to a blank line; width and height 0 take the first row's width and the count.
    Drawing rows(int width, int height, bool keepMarks) {
        // Still the line that opened the drawing; errors about the drawing as a whole are reported
        // there, errors in a row at that row.
        const std::size_t statementLine = index_;
        Drawing drawing{width, 0, {}};
        while (index_ < lines_.size()) {
            const std::string row = trim(lines_[index_]);
            // The blank line is left for read() to skip. The end of the file closes a drawing as
            // well.
            if (row.empty()) break;
            ++index_;
            if (drawing.width == 0) drawing.width = static_cast<int>(row.size());
            if (static_cast<int>(row.size()) != drawing.width)
                fail(fmt::format("the row is {} pixels wide, not {}", row.size(), drawing.width));
            for (const char c : row) {
                if (c == '.') {
                    drawing.pixels.emplace_back();
                } else if (c == '_' && keepMarks) {
                    // Without keepMarks, "_" falls through to the key lookup and fails there, as
                    // no key can be given for it.
                    drawing.pixels.emplace_back("_");
                } else {
                    const auto key = keys_.find(c);
                    if (key == keys_.end()) fail(fmt::format("the character '{}' has no key", c));
                    drawing.pixels.push_back(key->second);
                    // Records which colours the sheet draws and where, for the builder's check
                    // against the hair shades. Rows of a patch count too.
                    if (inSheet_) sheet().colourUses.emplace(key->second, here());
                }
            }
            ++drawing.height;
        }
        if (drawing.height == 0) fail("a drawing needs rows", statementLine);
        // A height of 0 accepts any number of rows, as for props and patches; a frame must match
        // its sheet's height.
        if (height != 0 && drawing.height != height)
            fail(fmt::format("the drawing has {} rows, not {}", drawing.height, height), statementLine);
        return drawing;
    }

    std::string file_;
    ArtSources& sources_;
    std::vector<std::string> lines_;
    // Number of lines consumed so far, which is also the number of the current line counted from
    // 1.
    std::size_t index_ = 0;
    std::map<char, std::string> keys_;
    bool inSheet_ = false;
};

}  // namespace

ArtSources readArtSources(const std::string& directory) {
    namespace fs = std::filesystem;
    ArtSources sources;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
        const fs::path& path = entry.path();
        if (entry.is_regular_file() && (path.extension() == ".art" || path.filename() == "palette.txt" ||
                                        path.filename() == "vendors.txt"))
            files.push_back(path);
    }
    // The palette first, so drawings may name its colours wherever they stand.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        // Among files of the same kind the path decides. Directory iteration has no fixed order,
        // so without the sort the sheets could come in a different order from one machine to the
        // next.
        const bool aPalette = a.filename() == "palette.txt";
        const bool bPalette = b.filename() == "palette.txt";
        if (aPalette != bPalette) return aPalette;
        return a.string() < b.string();
    });
    for (const fs::path& path : files) {
        // Relative to the source directory, so errors read like "people/clerk.art:12: ...".
        const std::string name = fs::relative(path, directory).string();
        FileReader(name, sys::readFile(path.string(), maximumSourceBytes), sources).read();
    }
    return sources;
}

}  // namespace glim::art
