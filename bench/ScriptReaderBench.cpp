#include "GlimCore/Explain/ScriptSource.hpp"
#include "Tinyquarter/ScriptReader/ScriptReaderController.hpp"
#include "bench/BudgetReporter.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextEdit>

#include <string>

namespace glim {
namespace {

// A script as large as a repository file may be loaded, in lines an agent would write.
std::string largestScript() {
    std::string text;
    for (int line = 0; text.size() < ScriptSource::maximumFileBytes - 80; ++line)
        text += "cp build/out/part-" + std::to_string(line) + ".o dist/objects/part-" + std::to_string(line) +
                ".o\n";
    return text;
}

const std::string script = largestScript();

void flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_OpenReader(benchmark::State& state) {
    const ScriptSource source(script, "Shell script", true);
    for (auto _ : state) {
        app::ScriptReaderController::Content content;
        content.source = source;
        app::ScriptReaderController reader(std::move(content), {});
        benchmark::DoNotOptimize(reader.lineRanges().size());
        flush();
    }
}
BENCHMARK(BM_OpenReader);

// The bare cost of the same text in a plain view, which the reader is measured against.
void BM_PlainTextView(benchmark::State& state) {
    const QString text = QString::fromStdString(script);
    for (auto _ : state) {
        QTextEdit view;
        view.setLineWrapMode(QTextEdit::NoWrap);
        view.setPlainText(text);
        benchmark::DoNotOptimize(view.document()->blockCount());
        flush();
    }
}
BENCHMARK(BM_PlainTextView);

}  // namespace
}  // namespace glim

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return glim::bench::runAgainstBudgets(argc, argv, {{"BM_OpenReader", "BM_PlainTextView", 3.0}});
}
