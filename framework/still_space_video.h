// The video track of a still image source: one picture, shown for one unit of 1/600 second
// whatever time is asked. The picture is read once when the track is initialised and kept in
// a 32-bit buffer ('RGBA', alpha kept); every frame is a copy of it.
#pragma once

#include "base/kx_string.h"
#include "framework/space_video.h"
#include "platform/quicktime/qt_graphics.h"
#include "platform/quicktime/qt_gworld.h"

#include <cstdint>
#include <string>

// Closes the picture importer it holds when it goes out of scope.
struct still_importer_guard {
    qt_image_importer importer = nullptr;
    ~still_importer_guard() { qt_image_import_close(importer); }
};

class still_space_video : public space_video {
public:
    static constexpr int32_t time_scale = 600;

    still_space_video(kx_source* source, const std::string& path);
    ~still_space_video() override;

    const char* get_compression_name() override { return compression_name.c_str(); }
    int32_t get_timescale() override { return time_scale; }
    int32_t get_duration() override { return 1; }
    void get_frame(space_frame& frame) override;
    void prepare_frame(space_frame& frame) override;
    int32_t get_frame_count() override { return 1; }
    video_config* get_config() override;
    void init(const video_config* configuration) override;

    // Takes the picture's name and size from an open importer; throws video_exception for a
    // picture too large for the 16-bit frame geometry.
    void setup_from_picture(qt_image_importer importer);
    // Disposes the picture buffer.
    void release();
    bool is_initialised() const { return initialised; }

private:
    std::string path;
    bool initialised = false;
    qt_gworld gworld = nullptr;
    kx_string compression_name;
    qt_rect picture_rect{0, 0, 0, 0};
};
