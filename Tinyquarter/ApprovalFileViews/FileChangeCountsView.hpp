#pragma once

#include "GlimCore/Model/ApprovalFileChange.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include <QWidget>

namespace glim::app {

class TextLabel;

// The count line of one or more proposed file changes: how many files (when asked), "+added" in
// green and "−removed" in red when every change has both counts, else, beside a file count, the
// size of the files a read would read when it is known, or "size unavailable". It keeps its
// natural width; the file name beside it gives way.
class FileChangeCountsView final : public QWidget {
    Q_OBJECT

public:
    FileChangeCountsView(const std::vector<ApprovalFileChange>& changes, bool showsFileCount,
                         std::optional<std::int64_t> readBytes = std::nullopt, QWidget* parent = nullptr);

    // The labels in order, for hosts that line them up and for tests.
    const std::vector<TextLabel*>& labels() const { return labels_; }

private:
    std::vector<TextLabel*> labels_;
};

}  // namespace glim::app
