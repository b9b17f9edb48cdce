/*
 * Builds the text to explain from a command and cuts it into numbered segments. Loading checks the
 * command's size, classifies it, and adds the contents of a script file when one can be read; the
 * constructor then does the cutting. Each physical line becomes one segment if it fits the width;
 * otherwise it is split after semicolons, and pieces still too long are wrapped at a space or
 * comma. Segments after the first of a line are marked as continuing it.
 */
#include "GlimCore/Explain/ScriptSource.hpp"

#include "GlimCore/Explain/ScriptExplainError.hpp"
#include "GlimCore/Explain/ScriptFile.hpp"
#include "GlimCore/Explain/TextPieces.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Text/Utf8.hpp"

namespace glim {
namespace {

// Pieces of a line shorter than this are folded onto the piece before them.
constexpr std::size_t shortestPiece = 8;
// A wrap at a space or comma leaves at least this many characters on the line, else the line is
// cut at its full width.
constexpr std::size_t shortestWrap = 21;

// Half-open, and counted in clusters, not bytes.
struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The clusters of one physical line, each a view into the line's (valid) text. A line no longer
// in bytes than the width fits one segment uncounted, as a cluster takes at least one byte.
class LineClusters {
public:
    explicit LineClusters(std::string_view line) {
        if (!sys::isValidUtf8(line)) {
            decoded_ = sys::decodeUtf8Lossy(line);
            line = decoded_;
        }
        text_ = line;
        if (text_.size() <= ScriptSource::lineWidth) return;
        clusters_.reserve(text_.size());
        sys::forEachGrapheme(text_, [this](std::string_view cluster) { clusters_.push_back(cluster); });
    }

    std::string_view text() const { return text_; }
    std::size_t size() const { return clusters_.size(); }
    // Also true for a line that was never counted, as its cluster list is empty. Ask this first:
    // is and span may be used only when it is false.
    bool fitsOneSegment() const { return clusters_.size() <= ScriptSource::lineWidth; }
    bool is(std::size_t index, std::string_view cluster) const { return clusters_[index] == cluster; }

    // The range must not be empty, since its last cluster is read. Clusters lie next to each other
    // in the text, so the bytes from the first to the last form one run.
    std::string span(Range range) const {
        const char* begin = clusters_[range.begin].data();
        const char* end = clusters_[range.end - 1].data() + clusters_[range.end - 1].size();
        return std::string(begin, end);
    }

private:
    // Filled only when the line was not valid UTF-8. The views below point into it or into the
    // caller's line, so the object must stay in place and not outlive that line.
    std::string decoded_;
    std::string_view text_;
    std::vector<std::string_view> clusters_;
};

// Cuts after each semicolon and the spaces that follow it.
std::vector<Range> semicolonPieces(const LineClusters& clusters) {
    std::vector<Range> pieces;
    std::size_t start = 0;
    bool afterSemicolon = false;
    for (std::size_t index = 0; index < clusters.size(); ++index) {
        // The cut waits for the first cluster that is not a space, so in "a;  b" both spaces stay
        // with "a;".
        if (afterSemicolon && !clusters.is(index, " ")) {
            pieces.push_back({start, index});
            start = index;
            afterSemicolon = false;
        }
        if (clusters.is(index, ";")) afterSemicolon = true;
    }
    pieces.push_back({start, clusters.size()});
    if (pieces.size() >= 2) {
        Range& before = pieces[pieces.size() - 2];
        const Range& last = pieces.back();
        // Only the last piece is folded, and only if the result still fits: 90 and 5 clusters
        // become 95, but 97 and 5 stay apart.
        if (last.end - last.begin < shortestPiece && last.end - before.begin <= ScriptSource::lineWidth) {
            before.end = last.end;
            pieces.pop_back();
        }
    }
    return pieces;
}

void appendLine(std::string_view line, std::vector<ScriptSource::Segment>& segments) {
    const LineClusters clusters(line);
    if (clusters.fitsOneSegment()) {
        // An empty line handed in still gets a segment, and so a number of its own.
        segments.push_back({std::string(clusters.text()), false});
        return;
    }
    // Set outside the loop over the pieces, so only the first segment of the whole line is left
    // unmarked.
    bool continues = false;
    const auto emit = [&](Range range) {
        segments.push_back({clusters.span(range), continues});
        continues = true;
    };
    for (const Range piece : semicolonPieces(clusters)) {
        std::size_t begin = piece.begin;
        while (piece.end - begin > ScriptSource::lineWidth) {
            std::size_t cut = begin + ScriptSource::lineWidth;
            // Searches backwards for the last space or comma within the width, which then ends the
            // segment. From begin 0, a space at index 95 cuts at 96. One at index 10 would leave
            // 11 clusters, below the minimum, so the cut stays at 100; the search stops there
            // because earlier separators would leave even less.
            for (std::size_t index = cut; index-- > begin;) {
                if (!clusters.is(index, " ") && !clusters.is(index, ",")) continue;
                if (index + 1 - begin >= shortestWrap) cut = index + 1;
                break;
            }
            emit({begin, cut});
            begin = cut;
        }
        // Never empty: the loop goes on only while more than a full width remains, and a cut takes
        // a full width at most.
        emit({begin, piece.end});
    }
}

std::vector<ScriptSource::Segment> segmentsOf(std::string_view text) {
    std::vector<ScriptSource::Segment> segments;
    for (const std::string_view line : piecesBetween(text, '\n')) appendLine(line, segments);
    return segments;
}

}  // namespace

ScriptSource::ScriptSource() : ScriptSource({}, {}, false) {}

// The segments are cut from the member, as the parameter has been moved from by then. Members are
// initialized in the order of their declaration, so segments_ must stay declared after text_.
ScriptSource::ScriptSource(std::string text, std::string kind, bool hasScriptBody)
    : text_(std::move(text)),
      kind_(std::move(kind)),
      hasScriptBody_(hasScriptBody),
      segments_(segmentsOf(text_)) {}

std::vector<std::string> ScriptSource::segmentTexts() const {
    std::vector<std::string> texts;
    texts.reserve(segments_.size());
    for (const Segment& segment : segments_) texts.push_back(segment.text);
    return texts;
}

// Can be smaller than the number of segments, which is what an answer's line numbers refer to; use
// the size of segments() to bound those.
std::size_t ScriptSource::lineCount() const {
    std::size_t count = 0;
    for (const Segment& segment : segments_) count += segment.continues ? 0 : 1;
    return count;
}

ScriptSource ScriptSource::load(std::string_view command, const std::optional<sys::Url>& repositoryRoot,
                                const std::optional<sys::Url>& workingDirectory,
                                const std::set<std::string>& writtenFiles) {
    if (command.size() > maximumCommandBytes) throw ScriptExplainError::scriptTooLarge();
    const Classification classification = classify(command, repositoryRoot, workingDirectory, writtenFiles);
    if (const auto* embedded = std::get_if<Embedded>(&classification))
        return ScriptSource(std::string(command), embedded->kind, true);
    if (const auto* file = std::get_if<File>(&classification)) {
        if (const std::optional<std::string> contents = readScriptFile(*file)) {
            // The command comes first, so the file's lines are numbered on from it and an answer
            // can cite either.
            std::string text = std::string(command) + "\n\n# Included file: " + file->path + "\n" + *contents;
            return ScriptSource(std::move(text), "Script file", true);
        }
    }
    // Also reached when a script file was named but could not be read; the command alone is then
    // explained, marked as having no script body.
    return ScriptSource(std::string(command), "Shell command", false);
}

}  // namespace glim
