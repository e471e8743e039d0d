// Built into the GUI test programs, so the leak checker knows this also when gtest only
// lists the tests (test discovery runs without the tests' environment): fontconfig keeps
// a few bytes from parsing its XML configuration that even FcFini does not free, and
// the process-wide fonts reach fontconfig when the program loads. Full stacks are needed
// to see the parser under the allocation.
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:XML_ParseBuffer\n"; }
