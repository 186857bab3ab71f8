// The one way a step ends the run: the lines to write, the stream and the exit status.
#pragma once

#include <string>

enum class console_stream { out, err };

// The layout was written, but --skip_too_big left units out: a script can tell that something is
// on no medium.
constexpr int units_left_out_status = 3;

// Thrown by the step that detects a failure (or finishes early); main writes the text, flushes
// and returns the status. text holds whole lines, each ending in "\n".
struct run_exit {
    int status;
    console_stream stream;
    std::wstring text;
};

[[noreturn]] inline void end_run(int status, console_stream stream, std::wstring text) {
    throw run_exit{status, stream, std::move(text)};
}
// The usual failure: one "Error: " line on standard error, status 1.
[[noreturn]] inline void fail_run(const std::wstring& message) {
    end_run(1, console_stream::err, L"Error: " + message + L"\n");
}
