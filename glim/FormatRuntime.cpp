// fmt's one out-of-line entry point that the relay path calls, compiled into the helper from
// fmt's headers: otherwise the helper would load libfmt and, through it, the shared C++ runtime,
// which together take longer to load than a relay takes to run.
#include <fmt/format.h>

#ifndef FMT_HEADER_ONLY
#error "FormatRuntime.cpp needs fmt::fmt-header-only"
#endif

namespace {

[[gnu::used]] std::string (*const formatEntry)(fmt::string_view, fmt::format_args) = &fmt::vformat;

}  // namespace
