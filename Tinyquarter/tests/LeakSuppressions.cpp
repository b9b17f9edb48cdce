// Under X11, Qt's session bus connection keeps libdbus buffers to the end as well.
// Fontconfig keeps its configuration for the life of the process and frees none of it at exit;
// the leak checker would fail every test that lays out text. OpenSSL frees a thread's state when
// the thread ends, but the shell's task workers end after OpenSSL's own exit handler has run.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:CRYPTO_zalloc\n"
           "leak:libdbus-1.so\n";
}
