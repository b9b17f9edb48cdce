// Fontconfig keeps its configuration for the life of the process and frees none of it at exit;
// the leak checker would fail every test that lays out text.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
