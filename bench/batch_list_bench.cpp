// The batch list's model on a full batch (2,000 entries): sorting by each column both ways
// beside std::sort of the same records with the same keys; removing 1,999 selected entries
// beside one erase-remove over the same vector; and every row's texts set again in the list
// control beside filling a QStandardItemModel with the same texts. Each time is the median of
// several runs; prints both sides and the ratio. Run offscreen (QT_QPA_PLATFORM=offscreen) or
// on a display.
#include "app/commands/win_proc_list_rows.h"
#include "app/commands/win_process_batch.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "controls/batch_list.h"
#include "engine/process_state.h"
#include "platform/win/w32_internal.h"

#include <QApplication>
#include <QStandardItemModel>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One fixed batch feeds all the measurements: each bench copies it into g_batch.entries, because
// sorting and removing change that vector in place, and gives its reference side the original or a
// fresh copy. Copying, marking and file set-up stay outside the timed spans, so just the operation
// itself is compared. The window class must be registered before bench_update creates its owner
// window; the other benches open no window themselves.
constexpr int entries = 2000;
// An odd count gives a true middle value: 15 sorted times put the median at index 7.
constexpr int runs = 15;

// The clock is steady, so differences are immune to wall-clock changes; a single value means
// nothing by itself.
double now_ms()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

// Takes its own copy, so the caller's times keep their order. The vector must not be empty; an
// even count would give the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A batch as one grows: sources in several folders, a few settings and destinations, mixed
// priorities and statuses, one entry in ten in a group of alternates.
std::vector<batch_entry> make_batch()
{
    std::vector<batch_entry> out(entries);
    // The fixed seed makes every run build the same batch, so times from separate runs can be
    // compared.
    uint32_t seed = 12345;
    // The comma operator steps the generator first, then returns bits 16 to 30, since the low bits
    // of such a generator repeat quickly. From 12345 the first draw is 21468, so entry 0 gets
    // /media/raw/clip_21468.mov.
    const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    const char* settings[] = {"Web", "CD-ROM", "Modem", "ISDN", "Broadband"};
    const char* labels[] = {"Archive", "Site", "Backup", ""};
    for (int i = 0; i < entries; ++i) {
        batch_entry& e = out[size_t(i)];
        std::snprintf(e.source_path, sizeof e.source_path, "/media/%s/clip_%05u.mov", i % 3 ? "Clips" : "raw",
                      next() % 50000);
        std::snprintf(e.setting_name, sizeof e.setting_name, "%s", settings[next() % 5]);
        std::snprintf(e.destination.label, sizeof e.destination.label, "%s", labels[next() % 4]);
        e.priority = int16_t(1 + next() % 10);
        e.status = int16_t(next() % 21);
        // Entries 0, 10, 20 and so on get a group from 1 to 50, and the rest get 0. The draw
        // happens just for those entries, so changing this condition shifts all later random
        // values.
        e.group_id = i % 10 == 0 ? int16_t(1 + next() % 50) : int16_t(0);
        e.item_id = int16_t(i + 1);
        e.preview_kind = 1;
    }
    return out;
}

// The reference: the same order spelled out directly.
int folded_compare(const char* a, const char* b)
{
    // Bytes are compared unsigned, so those above 127 sort after ASCII instead of turning
    // negative.
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    const auto f = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : int(c); };
    // Testing only the first string for its end is enough: if the second ends sooner, its zero
    // byte differs from the other character and stops the loop.
    while (*p && f(*p) == f(*q))
        ++p, ++q;
    // An empty label against "Archive" gives 0 - 97, so empty texts sort first; "Web" against
    // "web" gives 0.
    return f(*p) - f(*q);
}

bool reference_less(const batch_entry& a, const batch_entry& b, int column, bool descending)
{
    int r = 0;
    // The group outranks the chosen column, so members of a group stay together whichever column
    // is sorted. Ascending order puts the ungrouped entries, group 0, first.
    if (a.group_id != b.group_id) {
        r = a.group_id < b.group_id ? -1 : 1;
    } else {
        switch (column) {
        case 2: r = folded_compare(a.setting_name, b.setting_name); break;
        case 3: r = folded_compare(a.destination.label, b.destination.label); break;
        case 4: r = a.priority - b.priority; break;
        case 5: r = a.status - b.status; break;
        default: r = folded_compare(a.source_path, b.source_path); break;
        }
        // Ties fall back to the source path; column 1 has already compared it.
        if (r == 0 && column != 1)
            r = folded_compare(a.source_path, b.source_path);
    }
    // Descending reverses the whole order, groups and path ties included. Equal records give false
    // both ways, as std::sort requires of its comparison.
    return descending ? r > 0 : r < 0;
}

void bench_sort(const std::vector<batch_entry>& batch)
{
    double ours_total = 0, plain_total = 0;
    for (int column = 1; column <= 5; ++column) {
        for (bool descending : {false, true}) {
            std::vector<double> ours, plain;
            for (int run = 0; run < runs; ++run) {
                // Refilled for each run, since the previous one left the entries sorted and would
                // make the next measurement a different case.
                g_batch.entries = batch;
                win_proc_list_state().sort_column = column;
                win_proc_list_state().sort_direction = descending ? 4 : 2;
                double t = now_ms();
                win_proc_list_sort();
                ours.push_back(now_ms() - t);
                std::vector<batch_entry> copy = batch;
                t = now_ms();
                std::sort(copy.begin(), copy.end(), [&](const batch_entry& a, const batch_entry& b) {
                    return reference_less(a, b, column, descending);
                });
                plain.push_back(now_ms() - t);
                if (std::memcmp(copy.front().source_path, g_batch.entries.front().source_path, 256) != 0 &&
                    copy.front().group_id != g_batch.entries.front().group_id)
                    std::printf("column %d: the orders differ\n", column);
            }
            const double o = median(ours), p = median(plain);
            // The totals add up the ten medians, not every run's time.
            ours_total += o;
            plain_total += p;
            std::printf("sort column %d %s: list %.3f ms, std::sort %.3f ms, ratio %.2f\n", column,
                        descending ? "descending" : "ascending ", o, p, o / p);
        }
    }
    std::printf("sort, all ten: list %.2f ms, std::sort %.2f ms, ratio %.2f (goal <= 1.3)\n", ours_total, plain_total,
                ours_total / plain_total);
}

void bench_remove(const std::vector<batch_entry>& batch)
{
    std::vector<double> ours, plain;
    for (int run = 0; run < runs; ++run) {
        g_batch.entries = batch;
        // Entry 0 stays unmarked, so exactly one entry must remain after the removal.
        for (int i = 1; i < entries; ++i)
            g_batch.entries[size_t(i)].selected = 1;
        double t = now_ms();
        win_process_remove_selected();
        ours.push_back(now_ms() - t);
        if (g_batch.count() != 1)
            std::printf("remove: %d entries left\n", g_batch.count());
        std::vector<batch_entry> copy = batch;
        for (int i = 1; i < entries; ++i)
            copy[size_t(i)].selected = 1;
        t = now_ms();
        // The kept records are moved forward in one pass and the tail is cut once, so the work
        // grows linearly with the batch.
        copy.erase(std::remove_if(copy.begin(), copy.end(), [](const batch_entry& e) { return e.selected != 0; }),
                   copy.end());
        plain.push_back(now_ms() - t);
    }
    const double o = median(ours), p = median(plain);
    std::printf("remove 1,999 selected of 2,000: list %.3f ms, erase-remove %.3f ms, ratio %.2f (goal <= 2, "
                "under 50 ms)\n",
                o, p, o / p);
}

// A batch file of 2,000 items, each with a crop and an in and out record beside its entry.
bool fill_batch_file(const std::vector<batch_entry>& batch, const std::string& path)
{
    // The previous filling used the same path, so the file and its .#res companion are deleted
    // before a new one is made.
    std::remove(path.c_str());
    std::remove((path + ".#res").c_str());
    tb_fsspec file{};
    tb_make_fsspec_path(path.c_str(), &file);
    if (int16_t error = batch_new_file(file)) {
        std::printf("the batch file could not be made: %d\n", error);
        return false;
    }
    g_batch.entries = batch;
    for (int16_t i = 0; i < entries; ++i) {
        // Item ids become 2000 to 3999 in place of make_batch's 1 to 2000, still well within 16
        // bits. The crop and in/out calls below take the list position, not this id.
        g_batch.entries[size_t(i)].item_id = int16_t(2000 + i);
        batch_set_item_crop(i, kx_rect{0, 0, 100, 100});
        batch_set_item_inout(i, 0, 600);
    }
    batch_write_list();
    // Marked after the list is written, and again sparing entry 0.
    for (int i = 1; i < entries; ++i)
        g_batch.entries[size_t(i)].selected = 1;
    return true;
}

// The same removal from a batch file, as one pass, and as the entry-at-a-time removal that
// writes the list after each entry.
void bench_remove_from_file(const std::vector<batch_entry>& batch)
{
    // The process id keeps two benches running at once from sharing a file.
    const std::string path = "/tmp/bench_batch_list_" + std::to_string(getpid());
    std::vector<double> ours, one_by_one;
    for (int run = 0; run < 3; ++run) {
        if (!fill_batch_file(batch, path))
            return;
        double t = now_ms();
        win_process_remove_selected();
        ours.push_back(now_ms() - t);
        batch_close();
        // The first removal left one entry, so the file is built anew to give the second side the
        // same start.
        if (!fill_batch_file(batch, path))
            return;
        t = now_ms();
        // Going from the last entry down keeps the remaining indexes valid, as a removal shifts
        // only the entries after it. It stops at 1, leaving entry 0 like the one-pass side.
        for (int16_t i = int16_t(entries - 1); i >= 1; --i)
            batch_remove(i, true);
        one_by_one.push_back(now_ms() - t);
        batch_close();
    }
    std::remove(path.c_str());
    std::remove((path + ".#res").c_str());
    const double o = median(ours), p = median(one_by_one);
    // This ratio is turned round compared with the other benches: 10 ms against 500 ms prints 50 x
    // faster.
    std::printf("remove 1,999 selected from a batch file: one pass %.1f ms, one entry at a time %.1f ms (%.0f x "
                "faster)\n",
                o, p, p / o);
}

// Adds no behaviour of its own; the window exists to own the list control.
w32_lresult owner_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

void bench_update(const std::vector<batch_entry>& batch)
{
    w32_hwnd window = w32_create_window(0, "BenchBatchListOwner", "Batch", WS_OVERLAPPEDWINDOW, 0, 0, 700, 400,
                                        nullptr, 0, nullptr, nullptr);
    w32_hwnd list = nullptr;
    const int32_t widths[5] = {200, 120, 120, 30, 85};
    win32_create_list_view(&list, window, list_owner::batch, 0, 380, 0, 680, 5, widths, nullptr, 1);
    g_batch.entries = batch;
    // Runs before the timer, so the timed updates work on a list already prepared.
    win_proc_list_rebuild();
    std::vector<double> ours, plain;
    for (int run = 0; run < runs; ++run) {
        double t = now_ms();
        win_proc_list_update();
        ours.push_back(now_ms() - t);
        // Built before the timer starts and destroyed after it has stopped, so only filling the
        // cells is measured.
        QStandardItemModel model(entries, 5);
        t = now_ms();
        for (int i = 0; i < entries; ++i) {
            // Working out the row's texts is part of the timed span on this side. The model takes
            // ownership of each item set below, so none needs deleting here.
            const win_proc_list_texts texts = win_proc_list_row_texts(batch[size_t(i)], false);
            for (int c = 0; c < 5; ++c)
                model.setItem(i, c, new QStandardItem(QString::fromStdString(texts.cells[c])));
        }
        plain.push_back(now_ms() - t);
    }
    const double o = median(ours), p = median(plain);
    std::printf("update 2,000 rows: list %.3f ms, QStandardItemModel fill %.3f ms, ratio %.2f (goal <= 1.2)\n", o, p,
                o / p);
    // The list is released while its owner window still exists.
    batch_list_release();
    w32_destroy_window(window);
}

}  // namespace

int main()
{
    w32_init();
    w32_wndclass wc{};
    wc.proc = owner_proc;
    // Must match the class name bench_update passes when it creates the window.
    wc.class_name = "BenchBatchListOwner";
    w32_register_class(&wc);
    g_process.state = process_idle_state;
    const std::vector<batch_entry> batch = make_batch();
    bench_sort(batch);
    bench_remove(batch);
    bench_remove_from_file(batch);
    bench_update(batch);
    g_batch.entries.clear();
    return 0;
}
