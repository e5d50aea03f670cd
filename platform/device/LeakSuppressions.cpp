// Linked into the executables (launcher, tests): what the sanitizers are not
// to report of the libraries under us.
//
// Under LeakSanitizer, fontconfig's live caches look like leaks: it keeps its
// patterns' element arrays behind relative offsets rather than pointers. Pango
// and glib keep one-time type and font-map data until exit by design.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpango\n"
           "leak:libglib\n"
           "leak:libgobject\n"
           "leak:libharfbuzz\n";
}

// Keeps stderr to what the program itself says.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

// Under ThreadSanitizer (KV_TSAN): the libraries under us (GLib, GDBus,
// fontconfig, pango, libpulse, SDL) are not instrumented. It sees only the
// libc calls they make (memset, strlen, free), not their futex locks, so those
// calls look like races among their own threads (GDBus's worker, pango's font
// threads, libpulse's and SDL's). The accesses of those calls are let go; the
// hand-overs it does see in them (an eventfd's wake-up, a pthread lock) still
// order our code, and every access our code makes is checked.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
