// Adding 200 small movies (made by ffmpeg, 320 x 240, 1 s) to the batch by a drop with the
// list showing thumbnails (list mode 2), beside opening each movie with the source adapter
// alone, analysing it and making its first-frame picture at the same size, in the same run.
// The drop's side adds what a batch entry costs: the file's alias, the batch file written,
// the row and its thumbnail. Prints both times and the ratio (the drop's over the source's).
// Run it offscreen (QT_QPA_PLATFORM=offscreen) or on a display.
#include "app/commands/win_process.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_prefs.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/batch/win_process_add.h"
#include "app/windows/batch/win_process_window.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "controls/ditem.h"
#include "engine/process_state.h"
#include "engine/source/qt_input.h"
#include "engine/source/qv_sam_adapter.h"
#include "platform/toolbox/tb_memory.h"
#include "platform/win/w32_internal.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int movies = 200;
constexpr int runs = 3;

double now_ms()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The source alone: open, analyse, the first frame as a picture of the preview's fitted size.
bool source_alone(const std::string& path)
{
    tb_fsspec file_ref{};
    if (tb_make_fsspec_path(path.c_str(), &file_ref) != 0)
        return false;
    auto* adapter = new qv_sam_adapter();
    bool made = false;
    if (adapter->open(file_ref) == 0 && adapter->get_source() && adapter->analyze() == 0) {
        win_process_picture_rect = kx_rect{0, 0, 160, 213};
        tb_handle picture = nullptr;
        made = adapter->get_preview_picture(&picture) == 1 && picture;
        if (picture)
            tb_dispose_handle(picture);
    }
    adapter->release();
    return made;
}

}  // namespace

int main()
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // BENCH_DIR puts the movies and the batch file elsewhere (a memory file system shows what
    // the disk's flushes cost).
    const char* base = std::getenv("BENCH_DIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/zentrel-bench-XXXXXX";
    char* home = mkdtemp(pattern.data());
    if (!home)
        return 1;
    setenv("ZENTREL_HOME", home, 1);
    const std::string dir = home;
    std::vector<std::string> paths;
    for (int i = 0; i < movies; ++i) {
        paths.push_back(dir + "/m" + std::to_string(i) + ".mov");
        const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v mjpeg -q:v 5 '" +
                                 paths.back() + "'";
        if (i == 0 ? std::system(make.c_str()) != 0 : std::system(("cp '" + paths[0] + "' '" + paths.back() + "'").c_str()) != 0)
            return 1;
    }
    w32_init();
    app_res_open();
    prefs_init(nullptr);
    g_prefs.set_i16(prefs_at_list_mode, 2);
    batch_init();
    g_process.state = process_idle_state;
    qt_media_init();
    win_process_batch_install();
    win_mdi_init(w32_get_module_handle());
    win_layer_init();
    if (win_mdi_create_frame() != 0)
        return 1;
    w32_show_window(app_frame_window(), SW_SHOWNORMAL);
    ditem_table_init();
    win_process_window_install();
    win_process_add_install();
    if (win_process_create() != 0 || !win_process_window())
        return 1;
    tb_fsspec batch_file{};
    tb_make_fsspec_path((dir + "/Jobs").c_str(), &batch_file);
    if (int16_t error = win_process_open_batch(batch_file)) {
        std::fprintf(stderr, "batch file: error %d\n", error);
        return 1;
    }
    QApplication::processEvents();

    std::vector<double> drop_times, source_times;
    int pictures = 0;
    for (int run = 0; run < runs; ++run) {
        // Alternated, so neither side has the files' pages warmer than the other.
        double t0 = now_ms();
        const int16_t dropped = win_process_drop_files(paths, "");
        if (dropped != 0 || g_batch.count() != movies) {
            std::fprintf(stderr, "drop: error %d, %d entries\n", dropped, int(g_batch.count()));
            return 1;
        }
        QApplication::processEvents();
        drop_times.push_back(now_ms() - t0);
        pictures = 0;
        for (const batch_entry& e : g_batch.entries)
            pictures += e.preview_picture && e.preview_kind == 1;
        t0 = now_ms();
        int made = 0;
        for (const std::string& p : paths)
            made += source_alone(p);
        source_times.push_back(now_ms() - t0);
        if (made != movies) {
            std::fprintf(stderr, "source alone: %d pictures\n", made);
            return 1;
        }
    }
    const double drop = median(drop_times);
    const double source = median(source_times);
    std::printf("%d movies 320x240 1 s, median of %d runs\n", movies, runs);
    std::printf("drop with list mode 2 (entries with pictures: %d): %.1f ms (%.2f ms a movie)\n", pictures, drop,
                drop / movies);
    std::printf("source alone (open, analyse, first-frame picture): %.1f ms (%.2f ms a movie)\n", source,
                source / movies);
    std::printf("ratio drop / source alone: %.2f\n", drop / source);
    win_process_dispose();
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
