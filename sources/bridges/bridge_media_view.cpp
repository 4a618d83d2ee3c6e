#include "sources/bridges/bridge_media_view.h"

#include "base/error_hook.h"
#include "base/kx_exception.h"
#include "framework/kx_source.h"
#include "sources/bridges/bridges_env.h"

#include <algorithm>

namespace {

int32_t bmv_rescale(int64_t value, int32_t from, int32_t to)
{
    if (from <= 0 || to <= 0 || from == to)
        return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    return int32_t(std::clamp<int64_t>(value * to / from, INT32_MIN, INT32_MAX));
}

}  // namespace

bridge_media_view::bridge_media_view(kx_source* source) : placeholder_media_view(source, placeholder_rules{}) {}

bridge_media_view::~bridge_media_view() { release_movie(); }

void bridge_media_view::init(port window, int32_t width)
{
    media_view::init(window, width);
    if (ready())
        return;
    placeholder_shape wanted = shape();
    wanted.duration = -1;
    // Each view its own placeholder, made by exclusive creation in this run's private folder:
    // two views, or two copies of the program, never write into one file.
    const std::string path = bridges_environment().temp_file ? bridges_environment().temp_file("prm", ".mov") : "";
    if (wanted.width > 0 && wanted.height > 0) {
        const qt_rect one{0, 0, 1, 1};
        if (qt_new_gworld(&null_world, 32, &one, nullptr, 0) != 0)
            null_world = nullptr;
    }
    start_placeholder(wanted, path, width);
}

bool bridge_media_view::request_guarded(const std::function<void()>& request)
{
    try {
        request();
        return true;
    } catch (const kx_exception& e) {
        // The channel's own message says what went wrong; once is enough (a broken channel
        // fails every later request at once).
        if (failed_requests++ == 0)
            error_report_text(e.code, e.message.c_str());
        return false;
    }
}

void bridge_media_view::set_range(int32_t start, int32_t duration)
{
    if (!ready() || !source)
        return;
    const int32_t scale = get_shape().time_scale;
    const int32_t end = std::max(bmv_rescale(source->get_duration(), source->get_timescale(), scale), 0);
    start = std::clamp(start, 0, end);
    duration = std::clamp(duration, 0, end - start);
    select(start, duration);
}

// Stops the controller, closes the placeholder and removes its file. A view that was never
// initialised has nothing to release.
void bridge_media_view::release_movie()
{
    release_placeholder();
    if (null_world)
        qt_dispose_gworld(null_world);
    null_world = nullptr;
}
