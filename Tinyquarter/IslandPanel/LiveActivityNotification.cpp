/*
 * Turns an activity's state into the title, text, button label and picture of one desktop
 * notification. render gathers the pieces: the text helpers choose their wording from the count
 * and the symbol, while avatarStack paints the faces and then lays a badge over their corner.
 * Picture bytes that are missing or do not decode lead to a drawn substitute instead of a failure.
 * No state is kept between calls.
 */
#include "Tinyquarter/IslandPanel/LiveActivityNotification.hpp"

#include "Tinyquarter/Widgets/PixelSymbol.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <vector>

namespace glim::app {
namespace {

const QColor mint(0x00, 0xC7, 0xBE);
const QColor badgeBackground = QColor::fromRgbF(1.0f, 0.81f, 0.4f);
constexpr int ring = 2;
constexpr int badgeHeight = 20;
constexpr int badgeMinWidth = 20;
constexpr int badgeMaxWidth = 30;
constexpr int pictureBadgeWidth = 16;
constexpr int pictureBadgeHeight = 20;
// The badge overhangs the stack's corner by this much.
constexpr int badgeOverhang = 6;

bool isQuestion(const IslandContentState& state) {
    return state.readSymbol() == IslandSymbol::question;
}

// Without a readable symbol the optional is empty and differs from all three values, so the state
// counts as a request, in step with badgeText, which falls back to approval.
bool isRequestKind(const IslandContentState& state) {
    const auto symbol = state.readSymbol();
    return symbol != IslandSymbol::error && symbol != IslandSymbol::started &&
           symbol != IslandSymbol::completed;
}

// Absent, empty and undecodable bytes all come back as nullopt, so a caller needs one test to
// choose its fallback.
std::optional<QImage> decoded(const std::optional<std::string>& bytes) {
    if (!bytes) return std::nullopt;
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()))) {
        return std::nullopt;
    }
    if (image.isNull()) return std::nullopt;
    return image;
}

// The placeholder person in a circle, cut out of mint over the avatar's black.
void drawPlaceholder(QPainter& painter, const QRectF& bounds) {
    pixelSymbol::draw(painter, bounds, "person.crop.circle.fill", mint);
}

void drawAvatar(QPainter& painter, const std::optional<std::string>& bytes, const QRectF& bounds) {
    painter.save();
    QPainterPath circle;
    circle.addEllipse(bounds);
    // The clip rounds off a square picture's corners; the black disc shows wherever the picture is
    // transparent or leaves the circle unfilled.
    painter.setClipPath(circle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(bounds);
    if (const auto image = decoded(bytes)) {
        // Fitted whole and centred: a 20 by 40 picture in a 38 pixel circle becomes 19 by 38 and
        // starts 9.5 pixels in.
        const QSizeF fitted = QSizeF(image->size()).scaled(bounds.size(), Qt::KeepAspectRatio);
        const QRectF target(bounds.center().x() - fitted.width() / 2,
                            bounds.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, *image);
    } else {
        drawPlaceholder(painter, bounds);
    }
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    QPen pen(Qt::black, ring);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // A stroke straddles its path, so the ellipse shrinks by half the pen width, 1 pixel, to keep
    // the whole ring inside the bounds.
    painter.drawEllipse(bounds.adjusted(ring / 2.0, ring / 2.0, -ring / 2.0, -ring / 2.0));
    painter.restore();
}

void drawBadge(QPainter& painter, const IslandContentState& state, const QRect& corner) {
    // A picture can stand in for a single item's mark; with another count, or bytes that do not
    // decode, the text badge is drawn.
    const auto picture = state.count == 1 ? decoded(state.bubble) : std::nullopt;
    if (picture) {
        // QRect's right() and bottom() name the last pixel inside, hence the + 1: in a 44 by 44
        // image the target starts at (28, 24) and ends flush with the corner.
        const QRect target(corner.right() - pictureBadgeWidth + 1, corner.bottom() - pictureBadgeHeight + 1,
                           pictureBadgeWidth, pictureBadgeHeight);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, *picture);
        return;
    }
    const QString text = QString::fromStdString(LiveActivityNotification::badgeText(state));
    const QFont font = uiFont(14, QFont::Black);
    // The text gets 8 pixels of room before clamping: an advance of 9 makes 17 and is widened to
    // 20, one of 25 makes 33 and is held at 30.
    const int measured = QFontMetrics(font).horizontalAdvance(text) + 8;
    const int width = std::clamp(measured, badgeMinWidth, badgeMaxWidth);
    const QRect badge(corner.right() - width + 1, corner.bottom() - badgeHeight + 1, width, badgeHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(badgeBackground);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawRoundedRect(badge, 7, 7);
    painter.setPen(Qt::black);
    painter.setFont(font);
    painter.drawText(badge, Qt::AlignCenter, text);
}

}  // namespace

std::string LiveActivityNotification::badgeText(const IslandContentState& state) {
    if (state.count != 1) return state.count > 99 ? "99+" : std::to_string(state.count);
    switch (state.readSymbol().value_or(IslandSymbol::approval)) {
        case IslandSymbol::question:
            return "?";
        case IslandSymbol::started:
            return "\u25B6";
        case IslandSymbol::completed:
            return "\u2713";
        case IslandSymbol::approval:
        case IslandSymbol::error:
            return "!";
    }
    return "!";
}

std::string LiveActivityNotification::subtitle(const IslandContentState& state) {
    if (!isRequestKind(state)) return "Glimagents";
    if (state.count == 1) return isQuestion(state) ? "Question waiting" : "Permission request";
    std::string text = isQuestion(state) ? "Question first" : "Approval first";
    if (state.agentCount) {
        text += " \u00B7 ";
        text += *state.agentCount == 1 ? "1 agent" : std::to_string(*state.agentCount) + " agents";
    }
    return text;
}

std::string LiveActivityNotification::timerLabel(const IslandContentState& state) {
    return state.count >= 2 ? "Oldest wait" : "Waiting";
}

std::string LiveActivityNotification::actionTitle(const IslandContentState& state) {
    return isRequestKind(state) ? "Review" : "Open office";
}

QImage LiveActivityNotification::avatarStack(const IslandContentState& state) {
    // The state's own avatar takes a slot even when it has no bytes, so the list is never empty
    // and size() - 1 below cannot wrap.
    std::vector<std::optional<std::string>> avatars{state.avatar};
    if (state.companions) {
        for (const std::string& companion : *state.companions) avatars.emplace_back(companion);
    }
    const int step = avatarSize - avatarOverlap;
    // Each further avatar adds 38 - 13 = 25 pixels: three make 38 + 50 = 88, and the overhang
    // brings the image to 94 by 44.
    const int stackWidth = avatarSize + step * static_cast<int>(avatars.size() - 1);
    QImage image(stackWidth + badgeOverhang, avatarSize + badgeOverhang, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so they are cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The first lies on top, each later one under the one before.
    for (std::size_t index = avatars.size(); index-- > 0;) {
        drawAvatar(painter, avatars[index],
                   QRectF(static_cast<double>(step) * static_cast<double>(index), 0, avatarSize, avatarSize));
    }
    drawBadge(painter, state, image.rect());
    return image;
}

LiveActivityNotification LiveActivityNotification::render(const IslandContentState& state,
                                                          const TimeOfDayFormatter& times) {
    std::string body = subtitle(state);
    // The wait takes a second line of the body, left out when no start time is known.
    if (state.since) body += "\n" + timerLabel(state) + " since " + times.format(*state.since);
    return {.summary = state.title,
            .body = std::move(body),
            .action = actionTitle(state),
            .image = avatarStack(state)};
}

}  // namespace glim::app
