/*
 * Checks how an island state becomes JSON, notification texts and a picture of stacked avatars.
 * Tests start from one smallest state and change just the fields they need. The JSON tests compare
 * whole strings, which pins key order, escaping and base64 as well as values. The picture tests
 * feed in flat-coloured PNGs and read single pixels back, so a change in the drawn geometry can
 * move a sampled point off its colour.
 */
#include "GlimSystem/Json/JsonWrite.hpp"
#include "GlimTesting/QtApplication.hpp"
#include "Tinyquarter/IslandPanel/IslandContentState.hpp"
#include "Tinyquarter/IslandPanel/LiveActivityNotification.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

namespace glim::app {
namespace {

// Sets the four required fields and leaves the optional ones unset. The slashes in the URL show
// how the JSON writer escapes them.
IslandContentState minimal() {
    return {
        .title = "Approval needed", .symbol = "hand.raised.fill", .count = 1, .url = "glimagents://review/x"};
}

// Encodes a flat-coloured image in memory. The buffer writes into bytes through a pointer, so
// bytes must outlive it, and it has to be open for writing before save.
std::string png(QColor colour, QSize size = {16, 16}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

TEST(IslandContentState, WritesTheRequiredKeysAlwaysAndOptionalOnesOnlyWhenPresent) {
    EXPECT_EQ(
        json::writeJson(toJson(minimal())),
        R"({"title":"Approval needed","symbol":"hand.raised.fill","count":1,"url":"glimagents:\/\/review\/x"})");

    IslandContentState full = minimal();
    full.since = Date{1000.5};
    // The explicit length marks this as bytes, not text. 89 50 4E 47 becomes iVBORw== in base64;
    // likewise ab becomes YWI= and c becomes Yw==.
    full.avatar = std::string("\x89PNG", 4);
    full.agentCount = 2;
    full.companions = std::vector<std::string>{"ab"};
    full.bubble = "c";
    full.updatedAt = Date{2000};
    EXPECT_EQ(
        json::writeJson(toJson(full)),
        R"({"title":"Approval needed","symbol":"hand.raised.fill","count":1,"since":1000.5,"avatar":"iVBORw==",)"
        R"("url":"glimagents:\/\/review\/x","agentCount":2,"companions":["YWI="],"bubble":"Yw==","updatedAt":2000})");
}

TEST(IslandContentState, EmptyCompanionsDifferFromAbsentAndEveryFieldCounts) {
    IslandContentState empty = minimal();
    // Present but empty is another value than absent, and the difference has to survive into the
    // written text and its size.
    empty.companions = std::vector<std::string>{};
    EXPECT_NE(empty, minimal());
    EXPECT_NE(json::writeJson(toJson(empty)), json::writeJson(toJson(minimal())));
    EXPECT_NE(encodedSize(empty), encodedSize(minimal()));

    IslandContentState later = minimal();
    later.updatedAt = Date{1};
    IslandContentState earlier = minimal();
    earlier.updatedAt = Date{0};
    EXPECT_NE(later, earlier);
}

// The state holds its symbol as text, so an event's symbol must come back from its raw value as
// the same enumerator. An unknown name such as star.fill gives an empty optional, not a
// substitute.
TEST(IslandContentState, SymbolsReadBackOnlyFromTheirRawValues) {
    for (const IslandEvent event : allIslandEvents) {
        IslandContentState state = minimal();
        state.symbol = std::string(rawValue(islandSymbol(event)));
        EXPECT_EQ(state.readSymbol(), islandSymbol(event));
    }
    IslandContentState odd = minimal();
    odd.symbol = "star.fill";
    EXPECT_EQ(odd.readSymbol(), std::nullopt);
    EXPECT_EQ(islandSymbol(IslandEvent::input), IslandSymbol::question);
    EXPECT_EQ(rawValue(IslandSymbol::completed), "checkmark.circle.fill");
}

TEST(IslandContentState, MeasuresTheWrittenFormForTheSizeLimit) {
    IslandContentState state = minimal();
    const std::size_t bare = encodedSize(state);
    // 300 divides by 3, so the base64 needs no padding. It is eHh4 repeated, without a slash that
    // the writer would escape into two characters.
    state.avatar = std::string(300, 'x');
    // Base64 of 300 bytes is 400 characters; the quoted key, the colon, the text's quotes and a
    // comma add 12.
    EXPECT_EQ(encodedSize(state), bare + 400 + 12);
}

struct TextCase {
    std::int64_t count;
    std::string symbol;
    std::optional<std::int64_t> agentCount;
    std::string badge;
    std::string subtitle;
    std::string action;
    std::string timer;
};

TEST(LiveActivityNotification, TextsFollowTheKindAndTheCount) {
    testing::qtApplication();
    // A count of 1 takes its badge from the symbol; from 2 up the number wins, so two failures
    // show 2. The cap lies between 99, shown as is, and 100, shown as 99+. Without an agent count
    // the subtitle drops that part, and the unknown symbol sparkles gets the texts of a permission
    // request.
    const TextCase cases[] = {
        {1, "hand.raised.fill", 1, "!", "Permission request", "Review", "Waiting"},
        {1, "questionmark.bubble.fill", 1, "?", "Question waiting", "Review", "Waiting"},
        {3, "hand.raised.fill", 2, "3", "Approval first \u00B7 2 agents", "Review", "Oldest wait"},
        {2, "questionmark.bubble.fill", 1, "2", "Question first \u00B7 1 agent", "Review", "Oldest wait"},
        {2, "hand.raised.fill", std::nullopt, "2", "Approval first", "Review", "Oldest wait"},
        {150, "hand.raised.fill", 9, "99+", "Approval first \u00B7 9 agents", "Review", "Oldest wait"},
        {100, "hand.raised.fill", 9, "99+", "Approval first \u00B7 9 agents", "Review", "Oldest wait"},
        {99, "hand.raised.fill", 9, "99", "Approval first \u00B7 9 agents", "Review", "Oldest wait"},
        {1, "play.fill", 1, "\u25B6", "Glimagents", "Open office", "Waiting"},
        {1, "checkmark.circle.fill", 1, "\u2713", "Glimagents", "Open office", "Waiting"},
        {2, "exclamationmark.triangle.fill", 1, "2", "Glimagents", "Open office", "Oldest wait"},
        {1, "exclamationmark.triangle.fill", 1, "!", "Glimagents", "Open office", "Waiting"},
        {1, "sparkles", 1, "!", "Permission request", "Review", "Waiting"},
    };
    for (const TextCase& test : cases) {
        IslandContentState state = minimal();
        state.count = test.count;
        state.symbol = test.symbol;
        state.agentCount = test.agentCount;
        const std::string what = test.symbol + " " + std::to_string(test.count);
        EXPECT_EQ(LiveActivityNotification::badgeText(state), test.badge) << what;
        EXPECT_EQ(LiveActivityNotification::subtitle(state), test.subtitle) << what;
        EXPECT_EQ(LiveActivityNotification::actionTitle(state), test.action) << what;
        EXPECT_EQ(LiveActivityNotification::timerLabel(state), test.timer) << what;
    }
}

TEST(LiveActivityNotification, TheBodySaysSinceWhenAsAClockTime) {
    testing::qtApplication();
    // A fixed locale and zone keep the clock time independent of the machine. The seconds used
    // below leave 50,700 after whole days, which is 14 hours and 5 minutes.
    const TimeOfDayFormatter times("C", TimeZone::named("UTC"));
    IslandContentState state = minimal();
    state.count = 3;
    state.title = "3 requests waiting";
    state.agentCount = 2;
    // 14:05 UTC.
    state.since = Date::fromUnixSeconds(1'767'276'300);
    const LiveActivityNotification shown = LiveActivityNotification::render(state, times);
    EXPECT_EQ(shown.summary, "3 requests waiting");
    EXPECT_EQ(shown.body, "Approval first \u00B7 2 agents\nOldest wait since 14:05");
    EXPECT_EQ(shown.action, "Review");

    state.since.reset();
    state.symbol = "play.fill";
    state.count = 1;
    EXPECT_EQ(LiveActivityNotification::render(state, times).body, "Glimagents")
        << "no wait without a request";
}

// Derives its layout numbers from the renderer's constants, so a changed avatar size or overlap
// moves the sample points along. The constructor sets up the Qt application before a test body
// paints.
class AvatarStackTest : public ::testing::Test {
public:
    AvatarStackTest() { testing::qtApplication(); }
    // The result carries alpha, and qRgb sets alpha to 255, so equality with it also demands an
    // opaque pixel.
    static QRgb at(const QImage& image, int x, int y) { return image.pixel(x, y); }
    static QRgb badgeYellow() { return QColor::fromRgbF(1.0f, 0.81f, 0.4f).rgb(); }
    static constexpr int size = LiveActivityNotification::avatarSize;
    static constexpr int step = size - LiveActivityNotification::avatarOverlap;
};

TEST_F(AvatarStackTest, AvatarsOverlapWithTheFirstOnTopOnBlackRings) {
    IslandContentState state = minimal();
    state.count = 3;
    state.avatar = png(Qt::red);
    state.companions = std::vector<std::string>{png(Qt::green), png(Qt::blue)};
    const QImage image = LiveActivityNotification::avatarStack(state);
    image.save(QStringLiteral(GLIM_TEST_OUTPUT_DIR "/live-activity-three.png"));
    // Three circles span one full size plus two steps, with 6 pixels more in both directions. A
    // wrong dimension stops the test, as the samples below rely on it.
    ASSERT_EQ(image.width(), size + 2 * step + 6);
    ASSERT_EQ(image.height(), size + 6);
    EXPECT_EQ(at(image, size / 2, size / 2), qRgb(255, 0, 0));
    EXPECT_EQ(at(image, step + size / 2, size / 2), qRgb(0, 255, 0));
    // Where the first and second overlap, the first is on top.
    EXPECT_EQ(at(image, step + 4, size / 2), qRgb(255, 0, 0));
    EXPECT_EQ(at(image, 2 * step + size / 2 + 4, 8), qRgb(0, 0, 255));
    // The ring at the left edge of the first, and clear outside its circle.
    EXPECT_EQ(at(image, 1, size / 2), qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
    // The count badge in the bottom-right corner, on its yellow.
    EXPECT_EQ(at(image, image.width() - 4, image.height() - 10), badgeYellow());
}

TEST_F(AvatarStackTest, APictureThatDoesNotDecodeDrawsThePlaceholderAndAOneRequestBadgeIsTheBubble) {
    IslandContentState state = minimal();
    state.avatar = std::string("not a picture");
    // The count stays 1, so this picture takes the badge's place. It is not square, and its colour
    // must reach close to the corner of the image.
    state.bubble = png(Qt::magenta, {16, 20});
    const QImage image = LiveActivityNotification::avatarStack(state);
    image.save(QStringLiteral(GLIM_TEST_OUTPUT_DIR "/live-activity-placeholder.png"));
    EXPECT_EQ(image.width(), size + 6);
    // The mint circle behind the placeholder person, whose head is black.
    EXPECT_EQ(at(image, size / 2, 4), qRgb(0x00, 0xC7, 0xBE));
    EXPECT_EQ(at(image, size / 2, 12), qRgb(0, 0, 0));
    EXPECT_EQ(at(image, image.width() - 2, image.height() - 2), qRgb(255, 0, 255));

    // A bubble that does not decode gives way to the yellow badge, as a broken avatar gives way to
    // the placeholder.
    state.bubble = std::string("broken");
    const QImage fallback = LiveActivityNotification::avatarStack(state);
    EXPECT_EQ(at(fallback, fallback.width() - 4, fallback.height() - 10), badgeYellow());
}

}  // namespace
}  // namespace glim::app
