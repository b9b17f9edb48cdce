#pragma once

#include "GlimCore/Reporting/ReportingContext.hpp"
#include "GlimReporting/Problem/ProblemReport.hpp"
#include "GlimReporting/Upload/ReportingUploader.hpp"
#include "Tinyquarter/Surfaces/ShellSurfaces.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <QSize>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace glim::reporting {
class ReportingController;
}

namespace glim::app {

class Colour;
class TextLabel;

// "Report a Problem": gathers the report as it opens, takes an optional note, shows on Review the
// exact body Send uploads and tells the outcome in one line. The body kept at Review is the one
// sent, on Try Again too; nothing rebuilds it in between. Closing never cancels an upload: its
// outcome is then shown nowhere. GUI thread only; the controller must outlive the window.
class ProblemReportWindowController final : public QWidget, public ProblemReportSurface {
public:
    struct Setup {
        // Where reports go, as the user is told; empty without a reporting service.
        std::string destination;
        // Replaced by "~" in everything sent, the note included.
        std::string home;
        // The work each text's redaction may do before the report is held back as unchecked. The
        // program keeps the standard one; a smaller one is for tests, which then need no megabytes.
        std::int32_t redactionBudget = reporting::ReportingRedaction::searchBudget;
    };

    static constexpr std::size_t maxNoteUnits = 4000;  // UTF-16 units of the redacted note
    // The size the window opens at, whatever its contents hint: the intro alone would hint the
    // width of its sentence on one line.
    static constexpr QSize openingSize{640, 560};

    ProblemReportWindowController(reporting::ReportingController& reporting,
                                  std::optional<std::string> helper, Setup setup);

    static std::string introText(std::string_view destination);
    static std::string noteTooLongMessage(std::size_t count);
    static std::string outcomeMessage(const reporting::ReportingUploader::Outcome& outcome,
                                      std::string_view destination);

    // Centred on the screen under the pointer, raised and activated.
    void show() override;

    // The buttons' actions: Review…, Send or Try Again; Edit Note; Cancel or Close.
    void primary();
    void edit();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildContent();
    // Qt's palette does not follow the desktop's appearance; the interface's own colours do.
    MainTask startGathering();
    MainTask prepare(ReportingContext context, reporting::ProblemReport::Gathered gathered);
    void present(std::optional<reporting::ProblemReport> report);
    void review();
    void send();
    void finish(reporting::ReportingUploader::Outcome outcome);
    void showStatus(std::string_view text, const Colour& colour);

    reporting::ReportingController& reporting_;
    const std::optional<std::string> helper_;
    const Setup setup_;
    std::optional<reporting::ProblemReport> report_;
    std::optional<reporting::FinalProblemReport> final_;
    bool sending_ = false;
    // Once closed, late results are dropped.
    bool closed_ = false;

    QPlainTextEdit* preview_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    TextLabel* status_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* sendButton_ = nullptr;
};

}  // namespace glim::app
