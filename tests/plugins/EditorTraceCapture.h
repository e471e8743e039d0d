#pragma once

// Catches what a plug-in module writes to standard error while its editor opens, with the
// module's trace output switched on (QRT_DEBUG_OUTPUT): the editor's line naming the
// format it runs in. The module has its own copy of the trace code, so the test reads
// the stream itself rather than installing a sink.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

class EditorTraceCapture {
public:
    EditorTraceCapture() {
        ::setenv("QRT_DEBUG_OUTPUT", "1", 1);
        std::fflush(stderr);
        saved_ = ::dup(2);
        file_ = std::tmpfile();
        if (file_) ::dup2(::fileno(file_), 2);
    }
    ~EditorTraceCapture() { finish(); }

    // Restores standard error and answers what was written meanwhile.
    std::string finish() {
        if (saved_ < 0) return text_;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
        ::unsetenv("QRT_DEBUG_OUTPUT");
        if (file_) {
            std::rewind(file_);
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text_.append(buffer, n);
            std::fclose(file_);
            file_ = nullptr;
        }
        return text_;
    }

    // The line the editor writes for `format` ("LV2", …): its about line, version text and
    // folder button.
    static std::string expectedLine(const std::string& aboutLine, const std::string& tag) {
        return "QRT editor: " + aboutLine + "; v.2.2.0.0 (sh.6.2.2b) build:07221109" + tag +
               ".x64; Show in file manager\n";
    }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
    std::string text_;
};
