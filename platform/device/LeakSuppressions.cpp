// Linked into the executables (launcher, tests). Under LeakSanitizer,
// fontconfig's live caches look like leaks: it keeps its patterns' element
// arrays behind relative offsets rather than pointers. Pango and glib keep
// one-time type and font-map data until exit by design.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpango\n"
           "leak:libglib\n"
           "leak:libgobject\n"
           "leak:libharfbuzz\n";
}

// Keeps stderr to what the program itself says.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
