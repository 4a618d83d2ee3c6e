// Opening the custom destination dialog over 1,000 folder records and 1,000 FTP site records
// beside reading the same records once in a loop. The dialog's side is what it does before it
// shows: both lists filled by reading the records one index after another, then its two list
// boxes filled with the labels (offscreen). The plain side reads each resource by index and
// copies its label, nothing more; the record readers' side reads them once by index through
// the readers every user of the records calls. Also timed: the list boxes' filling alone, and
// opening the dialog shown until both lists are drawn. Prints the medians of 9 runs and the
// ratios. Run it with QT_QPA_PLATFORM=offscreen.
#include "app/commands/batch_destinations.h"
#include "app/services/app_prefs.h"
#include "app/windows/destinations/custom_destination.h"
#include "app/windows/destinations/dest_dialog.h"
#include "app/windows/destinations/destination_dialogs.h"
#include "base/text_res.h"
#include "bench/bench_temp_dir.h"
#include "platform/toolbox/tb_resources.h"
#include "platform/win/controls.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int records = 1000;
constexpr int runs = 9;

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

bool write_records(const std::filesystem::path& folder)
{
    for (int i = 0; i < records; ++i) {
        batch_folder_record f{};
        tb_make_fsspec_path((folder.string() + "/").c_str(), &f.folder);
        std::snprintf(f.label, sizeof f.label, "Folder %04d/", i);
        batch_ftp_record s{};
        std::snprintf(s.server, sizeof s.server, "host%04d.example", i);
        std::snprintf(s.path, sizeof s.path, "/movies/%d", i);
        std::snprintf(s.label, sizeof s.label, "/movies/%d on host%04d.example", i, i);
        if (batch_destination_write_folder(&f) != 0 || batch_destination_write_ftp(&s) != 0)
            return false;
    }
    return true;
}

// The plain side: every record of both types read by index once, its label copied.
size_t read_plain()
{
    size_t bytes = 0;
    const int16_t saved = tb_res_current();
    tb_res_use(g_prefs_res_ref);
    const std::pair<tb_ostype, size_t> kinds[] = {{tb_fourcc("FOLD"), 262}, {tb_fourcc("FTP "), 320}};
    for (const auto& [type, label_at] : kinds) {
        for (int16_t i = 1;; ++i) {
            tb_handle h = tb_get1_ind_resource(type, i);
            if (!h)
                break;
            char label[256];
            std::memcpy(label, *h + label_at, sizeof label);
            label[255] = 0;
            bytes += std::strlen(label);
        }
    }
    tb_res_use(saved);
    return bytes;
}

// The record readers' side: every folder record and every FTP site's label read once by index,
// as any user of the records reads them.
size_t read_records()
{
    size_t bytes = 0;
    batch_folder_record f{};
    for (int16_t i = 1; batch_destination_read_folder_by_index(&f, i) == 0; ++i)
        bytes += std::strlen(f.label);
    char label[256];
    for (int16_t i = 1; batch_destination_ftp_label_by_index(i, label) == 0; ++i)
        bytes += std::strlen(label);
    return bytes;
}

// The dialog's two list boxes filled from its model, as the dialog fills them.
void fill_lists(dest_dialog& d, const custom_destination_model& m)
{
    for (const auto& [id, list] : {std::pair<int32_t, const dest_label_list*>{dest_item_folder_list, &m.folders},
                                   {dest_item_ftp_list, &m.ftp_sites}}) {
        w32_hwnd box = d.item(id);
        w32_send_message(box, LB_RESETCONTENT, 0, 0);
        for (const std::string& label : list->labels)
            w32_send_message(box, LB_ADDSTRING, 0, reinterpret_cast<w32_lparam>(label.c_str()));
        w32_send_message(box, LB_SETCURSEL, w32_wparam(list->selected), 0);
    }
}

// The dialog's side: its model loaded and its two list boxes filled.
size_t open_dialog(dest_dialog& d)
{
    custom_destination_model m;
    custom_destination_load(&m, batch_destination(), 1, "/out/");
    fill_lists(d, m);
    return m.folders.labels.size() + m.ftp_sites.labels.size();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bench_temp_dir home("bench-destinations");
    setenv("ZENTREL_HOME", home.path().c_str(), 1);
    app_res_open();
    if (prefs_init(nullptr) != 0 || !w32_controls_init()) {
        std::fprintf(stderr, "the preferences or the controls could not be made\n");
        return 1;
    }
    if (!write_records(home.path())) {
        std::fprintf(stderr, "the records could not be written\n");
        return 1;
    }
    dest_dialog d;
    if (!d.open("Destination", 272, 242, custom_destination_layout(), nullptr)) {
        std::fprintf(stderr, "the dialog could not be made\n");
        return 1;
    }
    std::vector<double> plain, dialog, model, readers, fill, drawn;
    size_t check = 0;
    for (int r = 0; r < runs; ++r) {
        double t = now_ms();
        check += read_plain();
        plain.push_back(now_ms() - t);
        t = now_ms();
        check += open_dialog(d);
        dialog.push_back(now_ms() - t);
        t = now_ms();
        check += read_records();
        readers.push_back(now_ms() - t);
        t = now_ms();
        custom_destination_model m;
        custom_destination_load(&m, batch_destination(), 1, "/out/");
        check += m.folders.labels.size();
        model.push_back(now_ms() - t);
        t = now_ms();
        fill_lists(d, m);
        fill.push_back(now_ms() - t);
    }
    // Shown: opening it until both lists are drawn (their layout and painting included).
    w32_show_window(d.window(), SW_SHOWNORMAL);
    QApplication::processEvents();
    for (int r = 0; r < runs; ++r) {
        const double t = now_ms();
        check += open_dialog(d);
        QApplication::processEvents();
        drawn.push_back(now_ms() - t);
    }
    const double p = median(plain), q = median(dialog);
    std::printf("%d folder and %d FTP records (checksum %zu)\n", records, records, check);
    std::printf("reading them once by index: %.2f ms\n", p);
    std::printf("opening the custom destination dialog: %.2f ms\n", q);
    std::printf("ratio dialog / plain reads: %.2f\n", p > 0 ? q / p : 0.0);
    const double m = median(model);
    const double r = median(readers);
    std::printf("of which the lists read into the model: %.2f ms (ratio %.2f)\n", m, p > 0 ? m / p : 0.0);
    std::printf("reading them once through the record readers: %.2f ms; the model / the readers: %.2f; "
                "the dialog / the readers: %.2f\n", r, r > 0 ? m / r : 0.0, r > 0 ? q / r : 0.0);
    std::printf("of which the two list boxes filled: %.2f ms\n", median(fill));
    std::printf("opening it shown, until both lists are drawn: %.2f ms (ratio %.2f)\n", median(drawn),
                p > 0 ? median(drawn) / p : 0.0);
    prefs_close("", 164, 0);
    return 0;
}
