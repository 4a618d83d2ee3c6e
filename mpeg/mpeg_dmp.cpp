/*
 * Looks up a hardware MPEG library through the registry, loads it and reports on it, but offers no
 * encoding through it. The entry points share one library object and load it on demand; init does
 * its work once, until mpeg_dmp_reset clears the flag.
 */
#include "mpeg/mpeg_dmp.h"

#include "base/text_res.h"
#include "base/trace.h"
#include "platform/hwmpeg/hw_mpeg_library.h"
#include "platform/win/win.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* dmp_entry = "DigMPDispatcher";
constexpr uint32_t command_close = 0x434C4F53;  // 'CLOS'

hw_mpeg_library g_dmp;
// The encoder handle value the close command is given; nothing ever fills it.
int32_t g_dmp_encoder = 0;
bool g_dmp_init_done = false;

int16_t dmp_load()
{
    std::string path;
    w32_registry_get_text("Software\\Zentrel\\HardwareMPEG", "Library", &path);
    return g_dmp.load(path, dmp_entry);
}

}  // namespace

int16_t mpeg_dmp_init()
{
    trace_label("mpeg_dmp_init");
    // The load result is ignored: a missing library is not an error, and init gives 0 either way.
    if (!g_dmp.load_attempted())
        dmp_load();
    if (g_dmp_init_done)
        return 0;
    g_dmp_init_done = true;
    // The library is not used for encoding: it is released again and the encoder never
    // declared ready.
    if (g_dmp.is_loaded()) {
        g_dmp.release();
        return 0;
    }
    trace_label("~mpeg_dmp_init");
    return 0;
}

bool mpeg_dmp_can_encode(uint8_t selector)
{
    (void)selector;
    if (!g_dmp.load_attempted())
        dmp_load();
    return false;
}

void mpeg_dmp_system_info(char* text, size_t capacity)
{
    if (!g_dmp.load_attempted())
        mpeg_dmp_init();
    char line[256];
    text_res_get_into(line, g_dmp.is_loaded() ? 23057 : 23055, sizeof line);
    const size_t used = std::strlen(text);
    // strncat adds its own terminator: with capacity 256 and 200 characters used, at most 55 more
    // fit.
    if (used + 1 < capacity)
        std::strncat(text, line, capacity - used - 1);
}

int32_t mpeg_dmp_shutdown()
{
    trace_label("mpeg_dmp_shutdown");
    if (!g_dmp.load_attempted())
        return 0;
    const int32_t status = g_dmp.call(command_close, 0, &g_dmp_encoder);
    g_dmp.release();
    trace_label("~mpeg_dmp_shutdown");
    // Only the low 16 bits decide failure: 0x00010000 counts as success, while 0x00010005 is
    // returned whole.
    return (status & 0xFFFF) != 0 ? status : 0;
}

void mpeg_dmp_reset()
{
    g_dmp.release();
    g_dmp_init_done = false;
}
