// Leak checking in the sanitizer build: fontconfig keeps what it allocates when Qt loads
// fonts for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
