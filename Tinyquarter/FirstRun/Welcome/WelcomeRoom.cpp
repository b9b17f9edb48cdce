/*
 * Builds the room as one image out of plain filled rectangles, in art-pixel coordinates, with prop
 * images laid between them. There is no depth: whatever is drawn later covers what was drawn
 * earlier, so the order runs from the sky to the desk and the plants before it. Several shapes run
 * past the canvas or below the sill on purpose of that order, and are cut off or painted over. The
 * patterns come from fixed tables and small modulo formulas, so the same props give the same room
 * each time.
 */
#include "Tinyquarter/FirstRun/Welcome/WelcomeRoom.hpp"

#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"

#include <cmath>
#include <cstdint>

#include <QPainter>

namespace glim::app {
namespace {

// Draws on a painter it only borrows, which must outlive it.
class Canvas {
public:
    explicit Canvas(QPainter& painter) : painter_(painter) {}

    // The colour is made opaque first, because the tables give RGB with no alpha; `opacity` then
    // sets how far it blends with what is already there.
    void rect(int x, int y, int w, int h, std::uint32_t rgb, double opacity = 1) {
        QColor colour(QRgb(0xFF000000u | rgb));
        colour.setAlphaF(opacity);
        painter_.fillRect(QRect(x, y, w, h), colour);
    }
    // The columns `from` to `to`, both included, on one row.
    void run(int from, int to, int y, std::uint32_t rgb) { rect(from, y, to - from + 1, 1, rgb); }

    // Two full rows from the feet down and one row above them, two pixels shorter at each end,
    // which rounds the upper edge.
    void propShadow(int centre, int feet, int halfWidth) {
        rect(centre - halfWidth, feet, 2 * halfWidth, 2, 0x69453C, 0.34);
        rect(centre - halfWidth + 2, feet - 1, 2 * halfWidth - 4, 1, 0x69453C, 0.34);
    }
    void prop(const AgentIconRenderer& renderer, const char* name, int x, int y) {
        const auto image = renderer.propImage(name);
        // A prop the renderer can't supply is left out together with its shadow, so no shadow lies
        // on the floor by itself.
        if (!image) return;
        propShadow(x + image->width() / 2, y + image->height(), image->width() / 2);
        painter_.drawImage(QPoint(x, y), *image);
    }

private:
    QPainter& painter_;
};

int roundHalfAway(double value) {
    return static_cast<int>(std::round(value));
}

// Each pair holds the first and last column of a row, relative to `x` and both included: {9, 14}
// is six pixels wide. Two tinted runs below make ten rows in all.
void drawCloud(Canvas& canvas, int x, int y) {
    const int rows[][2] = {{9, 14}, {7, 16}, {6, 17}, {5, 18}, {1, 20}, {0, 22}, {-2, 24}, {-2, 24}};
    for (int r = 0; r < 8; ++r) canvas.run(x + rows[r][0], x + rows[r][1], y + r, 0xFFFDF1);
    canvas.run(x - 3, x + 25, y + 8, 0xC4F0EE);
    canvas.run(x + 2, x + 16, y + 9, 0xC4F0EE);
}

void drawView(Canvas& canvas) {
    const std::uint32_t sky[] = {0x64C5ED, 0x78D3F1, 0x86DDF3, 0x98E3ED, 0xB7F0ED, 0xD3F8EF, 0xFFF8CF};
    // Seven bands of six rows reach row 41; the sill and the floor later cover everything from row
    // 35 down.
    for (int band = 0; band < 7; ++band) canvas.rect(0, band * 6, 180, 6, sky[band]);
    for (const auto& [x, y] : {std::pair{6, 15}, {62, -6}, {90, 11}, {133, 2}}) drawCloud(canvas, x, y);
    const int sunWidths[] = {4, 6, 8, 10, 10, 10, 10, 8, 6, 4};
    for (int r = 0; r < 10; ++r) {
        const int width = sunWidths[r];
        // Each row is centred on column 132. A width of 10 fills columns 127 to 136, and the inner
        // colour 128 to 135, leaving a pale rim; the rows of width 4 stay wholly pale.
        canvas.rect(132 - width / 2, 4 + r, width, 1, 0xFFFAD0);
        if (width > 4) canvas.rect(133 - width / 2, 4 + r, width - 2, 1, 0xFFDB72);
    }
    for (const auto& [x, y] :
         {std::pair{123, 8}, {125, 2}, {131, 0}, {137, 2}, {139, 8}, {137, 14}, {131, 16}, {125, 14}})
        canvas.rect(x, y, 2, 2, 0xFFF6B0);
    for (int j = 0; j < 18; ++j) {
        // The step of 31 modulo 12 scatters the heights: 0, 7, 2 for the first three towers. The
        // top is at 32 - t and the height is t + 4, so all the towers end at row 35.
        const int t = (31 * j) % 12;
        canvas.rect(10 * j, 32 - t, 9, t + 4, 0x99D4DB);
        canvas.rect(10 * j + 1, 31 - t, 5, 1, 0xB7E4E5);
        canvas.rect(10 * j + 6, 32 - t, 3, t + 4, 0x80BFCE);
        // Taller towers get more window rows: t = 7 gives three, at rows 27, 30 and 33.
        for (int n = 0; n <= t / 3; ++n) canvas.rect(10 * j + 1, 34 - t + 3 * n, 4, 1, 0xCDF1ED);
    }
    const std::uint32_t blocks[] = {0x88BBC6, 0xF7BEA4, 0x88C4D4, 0x9FAAD0, 0xFFCF97};
    for (int j = 0; j < 15; ++j) {
        const int u = ((17 * j) % 256) % 6;
        const int left = 13 * j - 3;
        canvas.rect(left, 27 + u, 11, 10, blocks[j % 5]);
        canvas.rect(left, 27 + u, 11, 1, 0xFFF7DF);
        canvas.rect(13 * j + 5, 28 + u, 3, 10, 0x5278A5, 0.27);
        for (const int x : {13 * j - 2, 13 * j + 1, 13 * j + 4}) {
            canvas.rect(x, 29 + u, 2, 2, 0xFFF4CE);
            canvas.rect(x, 32 + u, 2, 2, 0x658AAE);
        }
    }
    for (int x = 0; x <= 174; x += 6) {
        // The column number serves as an angle in radians, which gives an uneven hedge: u is 2 at
        // x = 0 and 1 at x = 6, and stays between -2 and 2.
        const int u = static_cast<int>(std::floor(2 * std::cos(x)));
        canvas.rect(x, 31 + u, 7, 5, 0x6DBA96);
        canvas.rect(x + 1, 30 + u, 4, 2, 0xA4DA85);
        canvas.rect(x + 4, 33 + u, 2, 2, 0x488E83);
    }
    for (const int x : {34, 55, 121, 144}) {
        canvas.rect(x, 0, 5, 36, 0x517B8E);
        canvas.rect(x + 1, 0, 3, 36, 0xFFF6D9);
        canvas.rect(x + 3, 0, 1, 36, 0xCAE4DD);
    }
    for (int r = 0; r <= 17; ++r) {
        canvas.rect(77 - r, r, 3, 1, 0xFFFFFF, 0.22);
        canvas.rect(82 - r, r, 1, 1, 0xFFFFFF, 0.27);
        canvas.rect(163 - r, r, 6, 1, 0xFFFFFF, 0.22);
    }
    // The sill must follow the city, whose blocks and hedge reach below row 35 and are trimmed by
    // it.
    canvas.rect(0, 35, 180, 1, 0x426483);
    canvas.rect(0, 36, 180, 2, 0xFFF4D4);
    canvas.rect(0, 38, 180, 1, 0xC08059);
    canvas.rect(0, 39, 180, 1, 0x885343);
}

void drawFloor(Canvas& canvas) {
    canvas.rect(0, 40, 180, 21, 0xD79362);
    // Boards repeat every five rows from row 40. The fifth starts at row 60, the last of the
    // canvas, so only its highlight shows.
    for (int k = 0; k < 5; ++k) {
        canvas.rect(0, 40 + 5 * k, 180, 4, k % 2 == 0 ? 0xFFCE8D : 0xF3BE7D);
        canvas.rect(0, 40 + 5 * k, 180, 1, 0xFFE2A1);
        // Shifts the joints from board to board, by 0, 21, 7, 28 and 14 pixels, so that they don't
        // line up.
        const int e = (21 * k) % 35;
        for (int m = 0; m <= 5; ++m) {
            const int x = e + 35 * m;
            canvas.rect(x, 40 + 5 * k, 1, 4, 0xD99562);
            canvas.rect(x + 4, 42 + 5 * k, 6, 1, 0xDF955E, 0.45);
            canvas.rect(x - 9, 43 + 5 * k, 3, 1, 0xDF955E, 0.53);
        }
    }
    canvas.rect(0, 40, 180, 3, 0x944437, 0.22);
    for (int r = 41; r <= 55; ++r) {
        // The two patches of light slant: their left edge moves two pixels left with each row,
        // from 134 at row 41 to 106 at row 55 for the right one.
        const int b = 134 - 2 * (r - 41);
        canvas.rect(b - 90, r, 16, 1, 0xFFFCD9, 0.31);
        canvas.rect(b, r, 12, 1, 0xFFFCD9, 0.31);
    }
    const int halfWidths[] = {33, 38, 40, 42, 43, 44, 44, 44, 43, 42, 40, 38, 33};
    for (int q = 0; q <= 12; ++q) {
        const int w = halfWidths[q];
        // The shadow goes one row below the rug's own row, and the next pass paints over it. It
        // therefore remains only where the rug narrows towards the bottom, and under its last row.
        canvas.rect(90 - w, 47 + q, 2 * w, 1, 0xB77956);
        canvas.rect(90 - w, 46 + q, 2 * w, 1, 0xF9F0B5);
        if (q >= 1 && q <= 11) canvas.rect(92 - w, 46 + q, 2 * w - 4, 1, 0x489495);
        if (q >= 2 && q <= 10) canvas.rect(95 - w, 46 + q, 2 * w - 10, 1, 0x6EC6B3);
        if (q >= 3 && q <= 9) canvas.rect(96 - w, 46 + q, 2 * w - 12, 1, 0x8CDAC2);
    }
    for (int m = 0; m <= 12; ++m) canvas.rect(58 + 5 * m, 56, 2, 1, 0xFFF4C2);
    for (const int x : {55, 124}) {
        canvas.rect(x - 1, 52, 3, 1, 0xFFFAD4);
        canvas.rect(x, 51, 1, 3, 0xFFFAD4);
    }
}

void drawWalls(Canvas& canvas, const AgentIconRenderer* renderer) {
    for (const int left : {0, 159}) {
        canvas.rect(left, 0, 21, 40, 0xA36148);
        canvas.rect(left + 1, 0, 19, 39, 0xFFCB84);
        canvas.rect(left + 1, 0, 19, 35, 0xFFE1A0);
        for (int line = 0; line < 4; ++line) canvas.rect(left + 1 + 5 * line, 0, 1, 35, 0xF4B773);
    }
    canvas.rect(20, 0, 3, 39, 0x9F5846);
    canvas.rect(158, 0, 3, 39, 0x9F5846);
    canvas.rect(20, 0, 1, 36, 0xD48950);
    canvas.rect(160, 0, 1, 36, 0xD48950);
    // Starts six pixels left of the canvas, which cuts it off; the board drawn next goes over it
    // at rows 6 and 7.
    if (renderer) canvas.prop(*renderer, "office/bookshelf", -6, 7);
    canvas.rect(0, 6, 22, 2, 0x8A4B41);
    canvas.rect(0, 6, 22, 1, 0xFFB765);
    for (const int x0 : {1, 6, 13, 19, 23, 26, 156, 160, 165, 174, 179}) {
        // Gives strands of 5 to 16 cells: x0 = 1 makes 12 and x0 = 6 makes 11. The first cell lies
        // at row -1, just above the canvas.
        const int length = (7 * x0) % 12 + 5;
        for (int g = 0; g < length; ++g) {
            const int stem = x0 + roundHalfAway(std::sin(0.6 * g));
            canvas.rect(stem, g - 1, 1, 1, 0x337161);
            if (g % 3 != 0) continue;
            // Leaves come at g = 0, 3, 6 and so on, whose parity alternates, so they take turns on
            // the left and right of the stem.
            const bool odd = g % 2 == 1;
            const int ax = odd ? stem : stem - 3;
            canvas.rect(ax, g - 1, 4, 2, 0x296256);
            canvas.rect(ax + 1, g + 1, 2, 1, 0x296256);
            canvas.rect(ax + 1, g - 1, 2, 2, odd ? 0x67BD71 : 0x9FD55D);
            canvas.rect(ax + 1, g - 1, 1, 1, 0xD9F578);
        }
    }
}

void drawDesk(Canvas& canvas) {
    canvas.rect(163, 11, 17, 17, 0x794542);
    canvas.rect(164, 12, 16, 15, 0xDB8656);
    canvas.rect(165, 13, 15, 13, 0xBC7151);
    const struct {
        std::uint32_t colour;
        int x, y;
    } notes[] = {{0xFFEBA0, 166, 14}, {0xFBB4AD, 173, 16}, {0xACDFEB, 168, 20}};
    for (const auto& note : notes) {
        canvas.rect(note.x, note.y, 5, 5, note.colour);
        canvas.rect(note.x + 2, note.y, 1, 1, 0x945063);
        canvas.rect(note.x + 1, note.y + 2, 3, 1, 0xA86151, 0.4);
    }
    // The shadow spans columns 138 to 175, the same as the desk top, and comes before the legs so
    // that they stand on it.
    canvas.propShadow(157, 49, 19);
    canvas.rect(137, 35, 40, 4, 0x693C40);
    canvas.rect(138, 35, 38, 2, 0xFFF4A8);
    canvas.rect(138, 37, 38, 1, 0xD48348);
    for (const int x : {139, 172}) {
        canvas.rect(x, 39, 3, 10, 0x663E42);
        canvas.rect(x + 1, 39, 1, 9, 0xDD814C);
    }
    canvas.rect(158, 39, 14, 10, 0x7B4944);
    for (const int y : {39, 44}) {
        canvas.rect(159, y, 12, 4, 0xCC7650);
        canvas.rect(159, y, 12, 1, 0xF39E61);
        canvas.rect(163, y + 1, 4, 1, 0x744649);
    }
    canvas.rect(146, 33, 8, 2, 0x523F50);
    canvas.rect(148, 31, 4, 3, 0x72607C);
    canvas.rect(140, 19, 20, 14, 0x49384A);
    canvas.rect(141, 20, 18, 12, 0xFFF1BD);
    canvas.rect(142, 21, 16, 10, 0x3C4863);
    canvas.rect(143, 22, 14, 8, 0x355472);
    canvas.rect(149, 27, 2, 1, 0x74F9D3);
    canvas.rect(148, 26, 1, 1, 0x74F9D3);
    canvas.rect(151, 26, 1, 1, 0x74F9D3);
    canvas.rect(143, 35, 14, 1, 0x7B6580);
    canvas.rect(144, 34, 12, 1, 0xEEE4E6);
    canvas.rect(164, 30, 5, 5, 0x873F41);
    canvas.rect(168, 31, 3, 3, 0x873F41);
    canvas.rect(164, 31, 4, 3, 0xFB765A);
    canvas.rect(164, 30, 5, 1, 0xFFF9C4);
}

}  // namespace

QImage drawWelcomeRoom(const AgentIconRenderer* renderer) {
    QImage room(180, 61, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the translucent fills blend with what is there, so
    // it is cleared first.
    room.fill(Qt::transparent);
    QPainter painter(&room);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    Canvas canvas(painter);
    drawView(canvas);
    drawFloor(canvas);
    drawWalls(canvas, renderer);
    if (!renderer) {
        drawDesk(canvas);
        return room;
    }
    canvas.prop(*renderer, "office/plant-slim", 16, 19);
    canvas.prop(*renderer, "office/plant", -3, 28);
    canvas.prop(*renderer, "office/plant-bush", 11, 32);
    // The desk goes between the plants: the two drawn after it stand in front of its right end.
    drawDesk(canvas);
    canvas.prop(*renderer, "office/plant-leafy", 169, 26);
    canvas.prop(*renderer, "office/plant-bush", 159, 35);
    return room;
}

}  // namespace glim::app
