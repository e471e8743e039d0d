// Windows, static cairo: cairo's DLL would set up its locks in DllMain; linked statically
// nothing does, and the first use of a lock (the win32 font backend's) waits forever on
// an uninitialised critical section. This runs cairo's own set-up while the module loads,
// before any editor code can draw. The linker keeps it through the symbol below, which the
// toolkit's CMakeLists names as undefined.
extern "C" void _cairo_mutex_initialize(void);

extern "C" {
extern const int qtk_cairo_static_init;
const int qtk_cairo_static_init = (_cairo_mutex_initialize(), 1);
}
