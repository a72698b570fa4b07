// Run-time options of every program in the sanitizer tree (ORLIMBA_SANITIZE):
// the first report of either sanitizer ends the program with a failure and a
// stack trace, leaks included. ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS
// given in the environment still apply on top of these.

extern "C" {

__attribute__((used)) const char* __asan_default_options()
{
    return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1";
}

__attribute__((used)) const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

// fontconfig keeps its configuration for the life of the process and never
// frees it; those blocks are not ours to release.
__attribute__((used)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

} // extern "C"
