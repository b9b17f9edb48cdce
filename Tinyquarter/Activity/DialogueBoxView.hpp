#pragma once

#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <optional>
#include <string>

#include <QWidget>

namespace glim::app {

class PixelImageView;
class TextLabel;

// A speech box in the style of a game dialogue: the words boxed, the speaker's name on a plate
// on the top edge, an optional head at the left and a "continue" arrow at the bottom right.
// Always light, whatever the desktop's appearance.
class DialogueBoxView : public QWidget {
public:
    DialogueBoxView(const std::string& name, const std::string& text, const std::optional<PixelImage>& head,
                    int maximumLines, QWidget* parent = nullptr);

    const std::string& text() const { return text_; }
    TextLabel* nameTag() const { return nameTag_; }
    TextLabel* words() const { return words_; }
    PixelImageView* head() const { return head_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int wordsX() const { return head_ ? 12 + 32 + 10 : 12; }

    std::string text_;
    TextLabel* nameTag_ = nullptr;
    TextLabel* words_ = nullptr;
    PixelImageView* head_ = nullptr;
};

}  // namespace glim::app
