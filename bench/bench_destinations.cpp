// Opening the custom destination dialog over 1,000 folder records and 1,000 FTP site records
// beside reading the same records once in a loop. The dialog's side is what it does before it
// shows: its model made over the records and its two list boxes set to show them (offscreen;
// the boxes read a row's label when they draw it). The plain side reads each resource by index
// and copies its label, nothing more; the record readers' side reads them once by index through
// the readers every user of the records calls. Also timed: the model alone, the list boxes'
// filling alone, opening it for an item going to the last FTP site (its row searched for), both
// lists' labels taken in hand (what a list's first change does), and opening the dialog shown
// until both lists are drawn. Prints the medians of 9 runs and the
// ratios. Run it with QT_QPA_PLATFORM=offscreen.
#include "app/commands/batch_destinations.h"
#include "app/services/app_prefs.h"
#include "app/windows/destinations/custom_destination.h"
#include "app/windows/destinations/dest_dialog_view.h"
#include "app/windows/destinations/destination_dialogs_view.h"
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

// The dialog's side: its model loaded and its two list boxes filled, as the dialog does it
// (the boxes read the model's rows when they draw them, so the model outlives them).
size_t open_dialog(dest_dialog& d, custom_destination_model& m, const batch_destination& entry)
{
    custom_destination_load(&m, entry, 1, "/out/");
    custom_destination_fill_lists(d, m);
    return size_t(dest_label_list_count(m.folders) + dest_label_list_count(m.ftp_sites));
}

// Each side once, kept out of line so an instruction profile (callgrind) names its cost.
[[gnu::noinline]] size_t plain_side()
{
    return read_plain();
}

[[gnu::noinline]] size_t shown_side(dest_dialog& d, custom_destination_model& m)
{
    const size_t rows = open_dialog(d, m, batch_destination());
    QApplication::processEvents();
    return rows;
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
    // The models outlive the dialog: its list boxes read their rows from the last one shown.
    custom_destination_model opened, loaded, last_site;
    // An item going to the last FTP site: its row is searched for by reading the labels up to it.
    batch_destination to_last_site;
    to_last_site.kind = batch_dest_ftp;
    std::snprintf(to_last_site.label, sizeof to_last_site.label, "/movies/%d on host%04d.example", records - 1,
                  records - 1);
    dest_dialog d;
    if (!d.open("Destination", 272, 242, custom_destination_layout(), nullptr)) {
        std::fprintf(stderr, "the dialog could not be made\n");
        return 1;
    }
    std::vector<double> plain, dialog, model, readers, fill, searched, in_hand, drawn;
    size_t check = 0;
    for (int r = 0; r < runs; ++r) {
        double t = now_ms();
        check += plain_side();
        plain.push_back(now_ms() - t);
        t = now_ms();
        check += open_dialog(d, opened, batch_destination());
        dialog.push_back(now_ms() - t);
        t = now_ms();
        check += read_records();
        readers.push_back(now_ms() - t);
        t = now_ms();
        custom_destination_load(&loaded, batch_destination(), 1, "/out/");
        check += size_t(dest_label_list_count(loaded.folders));
        model.push_back(now_ms() - t);
        t = now_ms();
        custom_destination_fill_lists(d, loaded);
        fill.push_back(now_ms() - t);
        t = now_ms();
        check += open_dialog(d, last_site, to_last_site);
        searched.push_back(now_ms() - t);
        t = now_ms();
        check += dest_label_list_labels(loaded.folders).size() + dest_label_list_labels(loaded.ftp_sites).size();
        in_hand.push_back(now_ms() - t);
        if (last_site.ftp_sites.selected != records - 1) {
            std::fprintf(stderr, "the item's FTP site is not the one selected\n");
            return 1;
        }
    }
    // Shown: opening it until both lists are drawn (their layout and painting included).
    w32_show_window(d.window(), SW_SHOWNORMAL);
    QApplication::processEvents();
    for (int r = 0; r < runs; ++r) {
        const double t = now_ms();
        check += shown_side(d, opened);
        drawn.push_back(now_ms() - t);
    }
    const double p = median(plain), q = median(dialog);
    std::printf("%d folder and %d FTP records (checksum %zu)\n", records, records, check);
    std::printf("reading them once by index: %.3f ms\n", p);
    std::printf("opening the custom destination dialog: %.3f ms\n", q);
    std::printf("ratio dialog / plain reads: %.2f\n", p > 0 ? q / p : 0.0);
    const double m = median(model);
    const double r = median(readers);
    std::printf("of which the lists read into the model: %.3f ms (ratio %.2f)\n", m, p > 0 ? m / p : 0.0);
    std::printf("reading them once through the record readers: %.3f ms; the model / the readers: %.2f; "
                "the dialog / the readers: %.2f\n", r, r > 0 ? m / r : 0.0, r > 0 ? q / r : 0.0);
    std::printf("of which the two list boxes filled: %.3f ms\n", median(fill));
    const double s = median(searched);
    std::printf("opening it for an item going to the last FTP site: %.3f ms (ratio %.2f)\n", s, p > 0 ? s / p : 0.0);
    const double h = median(in_hand);
    std::printf("both lists' labels taken in hand (a list's first change does it for that list): %.3f ms "
                "(ratio %.2f)\n", h, p > 0 ? h / p : 0.0);
    std::printf("opening it shown, until both lists are drawn: %.3f ms (ratio %.2f)\n", median(drawn),
                p > 0 ? median(drawn) / p : 0.0);
    prefs_close("", 164, 0);
    return 0;
}
