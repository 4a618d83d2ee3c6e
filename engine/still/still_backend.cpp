// The still outputs' registration: the picture is compressed by the QuickTime video
// compression and written as one file by the still job.
#include "engine/still/still.h"

#include "engine/media_out.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_backend.h"
#include "engine/quicktime/qt_vcompress.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_record.h"

namespace {

// A JPEG still always compresses with Photo - JPEG, a PNG with the uncompressed codec at
// the highest quality, whatever codec the setting names.
void prepare_jpeg(settings_record& job)
{
    job.video_encode_quicktime_codec_type = tb_fourcc("jpeg");
    job.video_encode_quicktime_codec_manufacturer = tb_fourcc("appl");
}

void prepare_png(settings_record& job)
{
    job.video_encode_quicktime_codec_type = tb_fourcc("raw ");
    job.video_encode_quicktime_codec_manufacturer = tb_fourcc("appl");
    job.video_encode_quicktime_spatial_quality_value = 1024;
    job.video_encode_quicktime_temporal_quality_value = 0;
}

engine_backend still_operations(void (*prepare)(settings_record&))
{
    engine_backend b;
    b.media_preflight = [](int32_t*) { return still_preflight(); };
    b.prepare_job = prepare;
    b.video_start = qt_backend_video_start;
    b.video_frame = qt_backend_video_frame;
    b.frame_bytes = qt_backend_frame_bytes;
    b.video_close = qt_vcompress_teardown;
    return b;
}

}  // namespace

void still_backend_install()
{
    output_backend_register(format_jpeg, still_operations(prepare_jpeg));
    output_backend_register(format_png, still_operations(prepare_png));
    output_backend_register(format_pict, still_operations(nullptr));
    output_backend_register(format_qtif, still_operations(nullptr));
    process_whole_jobs& jobs = process_whole_job_hooks();
    jobs.run_still = process_run_still;
    jobs.flatten_only = process_flatten_only;
}
