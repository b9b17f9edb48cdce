#pragma once

#include "GlimCore/Circles/CirclesNote.hpp"
#include "Tinyquarter/Widgets/PixelImage.hpp"

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

namespace glim::app {

// The notice that a session may be going in circles: a dashed amber frame with the evidence in
// one sentence, the reminder that it is a guess, and buttons to show the runs or wave it off.
class CirclesPane : public QWidget {
public:
    CirclesPane(const CirclesNote& note, const std::optional<PixelImage>& icon,
                std::function<void()> onShowRuns, std::function<void()> onDismiss, QWidget* parent = nullptr);

    // The notice and the list of the latest runs under "LATEST".
    static std::vector<QWidget*> makeNotice(const CirclesNote& note, const std::optional<PixelImage>& icon,
                                            std::function<void()> onShowRuns,
                                            std::function<void()> onDismiss);
    static QWidget* makeRunRow(CirclesNote::Run::Kind kind, const std::string& operation);
    // None when neither key applies.
    static QWidget* makeFooter(bool dismissible, bool interruptible);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace glim::app
