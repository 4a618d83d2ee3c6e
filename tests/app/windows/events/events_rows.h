// What the event-stream window's display tests read back: a list's rows as the window shows
// them, a .kxes file's rows, each batch item's stored list, and the movie the batches use.
#pragma once

#include "annotations/maml.h"
#include "base/text_res.h"
#include "base/fsspec.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "events/event_list_row.h"
#include "events/eventstream_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace events_rows {

// Each display row of a list as "time|kind|description".
inline std::vector<std::string> rows_of(const maml& list)
{
    std::vector<std::string> out;
    for (int32_t r = 0; r < list.count_rows(); ++r) {
        char time[256], kind[256], description[256];
        event_list_row_texts(list.get_row(r), time, kind, description);
        out.push_back(std::string(time) + "|" + kind + "|" + description);
    }
    return out;
}

// The rows of an event file; one "unread: NAME" row when it cannot be read.
inline std::vector<std::string> rows_of_file(const zt::fs::path& path)
{
    fsspec file{};
    tb_make_fsspec_path(path.c_str(), &file);
    maml list;
    if (eventstream_read_file(&file, &list, false) != 0)
        return {"unread: " + path.filename().string()};
    return rows_of(list);
}

// Each item's event list in the program's batch file after it ended.
inline std::vector<std::vector<std::string>> stored_lists(const zt::temp_dir& dir)
{
    std::vector<std::vector<std::string>> lists;
    app_res_open();
    tb_fsspec file{};
    if (tb_make_fsspec_path((dir / "home" / "Zentrel Batch").c_str(), &file) != 0 || batch_open_file(file) != 0)
        return lists;
    for (int16_t i = 0; i < int16_t(g_batch.entries.size()); ++i) {
        maml list;
        lists.push_back(batch_get_item_events(i, &list) == 0 ? rows_of(list) : std::vector<std::string>{"unread"});
    }
    batch_close();
    batch_init();
    return lists;
}

// Four seconds of pictures and sound.
inline void make_movie(const zt::fs::path& file)
{
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=320x240:rate=10 -f lavfi -i "
                      "sine=frequency=440:sample_rate=22050 -t 4 -c:v mjpeg -q:v 2 -c:a pcm_s16le '" +
                      file.string() + "'"),
              0);
}

}  // namespace events_rows
