// Pango's per-thread default font map lives as long as the thread, and with it the font
// patterns fontconfig allocated for it; fontconfig also keeps what it parsed from its
// configuration for the whole process. None of that is ever released, by design. Only
// blocks allocated inside fontconfig are excused: our own objects and everything pango and
// cairo allocate are still checked.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
