// Fontconfig keeps what it parses from its configuration files for the life of the process
// and drops a few of those blocks on the floor (about 300 bytes, once, in its own
// initialisation). Every test that sets text would otherwise fail the leak check for it.
// Allocations made by our code, pango or cairo are still checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
