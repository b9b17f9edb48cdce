/*
 * Checks that Pasteboard::general reads and writes the same clipboard as Qt, with an empty
 * clipboard read as nullopt.
 */
#include "GlimDesktop/Pasteboard/Pasteboard.hpp"
#include "GlimTesting/QtApplication.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace glim::desktop {
namespace {

TEST(Pasteboard, TheGeneralOneIsTheDesktopsClipboardAndKeepsTextAsWritten) {
    glim::testing::qtApplication();
    // The clipboard is shared across the process, so earlier text has to go first.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(Pasteboard::general().string(), std::nullopt);

    // Quotes, markup, a newline and a non-ASCII letter would expose any escaping, rich-text
    // handling or wrong encoding.
    const std::string resume = "cd '/tmp/a&b <repo>' && claude --resume 0f3c\u00e9\n<b>x</b>";
    Pasteboard::general().setString(resume);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), resume);
    EXPECT_EQ(Pasteboard::general().string(), resume);
}

}  // namespace
}  // namespace glim::desktop
