// The libraries under the real services' clients (libpulse among them) are
// built without frame pointers: only a full unwind shows who made a block, so
// that a leak the suppressions name (platform/device/LeakSuppressions.cpp) is
// told apart from one of ours.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
